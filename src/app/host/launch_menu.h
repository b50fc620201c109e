// The launch menu's entries as the settings file keeps them, their
// captions, where the menu pops up, and what running an entry's command
// means (a program, a script here or in a process of its own). Portable:
// the Windows menu and the starting of programs are launch_menu_win32.
//
// Section LUNCHMENU: for entry n (1 … 35) "T" n the title, "S" n the
// command, "P" n "1" for a script in a separate process. An entry without
// a command is a sub-menu whose items m (1 … 35) are "T" n "-C" m and
// "S" n "-C" m; they share their parent's process flag. `Position` is where
// the menu pops up on its hot key.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "app/host/script_spec.h"
#include "app/settings/settings_file.h"

namespace vesk::host {

inline constexpr int k_launch_entries = 35;
inline constexpr char16_t k_launch_section[] = u"LUNCHMENU";

struct LaunchEntry {
  std::u16string title;
  std::u16string command;
  bool separate_process = false;
  // The items of a sub-menu (an entry without a command).
  std::vector<LaunchEntry> items;

  bool is_sub_menu() const { return command.empty(); }
};

// The entries up to the last one with a title (sub-menu items the same);
// entries in between without a title are kept, empty.
std::vector<LaunchEntry> load_launch_menu(SettingsFile& settings);
// Writes [entries] over the section's entry keys (the keys of entries
// beyond them are removed; `Position` stays). False when a write failed.
bool save_launch_menu(SettingsFile& settings, const std::vector<LaunchEntry>& entries);

// "&" the access character ". " [title]: the characters are "0" … "9"
// then "A" … "Y" for numbers 1 … 35.
std::u16string launch_caption(int number, std::u16string_view title);

// Where the menu pops up: both coordinates negative → at the cursor, both
// 0 (or a position that does not read) → at the screen centre, otherwise
// at that point.
struct PopupPlace {
  enum Kind { Cursor, Centre, Point } kind = Centre;
  int32_t x = 0, y = 0;
};
PopupPlace read_popup_place(std::u16string_view position);

// What running a command comes to.
enum class LaunchKind {
  Nothing,         // an empty command
  Program,         // start [command] as a program
  ExeNotFound,     // its ".EXE" file is missing: say so, start nothing
  SeparateScript,  // start the program itself with [command] as arguments
  Script,          // load [command] as a script spec here and play it
};

struct LaunchPlan {
  LaunchKind kind = LaunchKind::Nothing;
  std::u16string command;
};

struct LaunchContext {
  SpecFolders folders;
  std::u16string program_file;  // this program, run for a separate script
  // Whether a program file exists (a bare name may be found on the
  // system's search path too).
  std::function<bool(std::u16string_view)> program_exists;
  std::function<bool(std::u16string_view)> file_exists;
};

// Decides how [command] runs. A command without "\" and "/" that names a
// file in the program folder is taken from there. A command without
// ".VSK" is a program: its path up to ".EXE" (resolved as a relative
// script path is) must exist. A script with [separate_process] runs in a
// new process of this program: its path up to ".VSK" in double quotes and
// the rest of the command.
LaunchPlan plan_launch(std::u16string_view command, bool separate_process, const LaunchContext& context);

}  // namespace vesk::host

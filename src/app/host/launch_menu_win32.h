// The launch menu PopRncMnu on Windows: the menu built from the settings,
// its place in the tool menu, popping it up, and running an entry (also
// what a due schedule runs). Windows only.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "app/host/launch_menu.h"

namespace vesk::host {

// What running an entry needs of the launcher.
struct LaunchHost {
  // Shows a message of the launcher (with a beep).
  std::function<void(const std::u16string&)> notify;
  // Loads the script spec and plays it in this launcher; [by_schedule]
  // loads the script that was loaded before again after the run.
  std::function<void(const std::u16string& spec, bool by_schedule)> play_script;
  // Opens the launch-menu editing dialog.
  std::function<void()> edit;
};

// The menu commands: entries and sub-menu items from k_launch_first_command.
inline constexpr UINT k_launch_first_command = 2000;
inline constexpr UINT k_launch_last_command = k_launch_first_command + 100 * (k_launch_entries + 1);
inline constexpr UINT k_launch_setting_command = 1999;

class LaunchMenu {
 public:
  LaunchMenu(SettingsFile& settings, LaunchHost host);

  // Reads the entries from the settings again.
  void reload();
  // Appends the entries (with their sub-menus) to [menu]. The menus made
  // for sub-menus belong to [menu].
  void append_entries(HMENU menu) const;
  // Pops the menu up for [owner] at the place of `Position` and runs the
  // chosen entry.
  void pop_up(HWND owner);
  // The same at [place] (the notification icon pops it at the cursor).
  void pop_up_at(HWND owner, const PopupPlace& place);
  // Runs the entry of menu command [id]; false when [id] is none of the
  // launch menu's.
  bool command(UINT id);

  // Runs [command] as an entry with the process flag [separate_process];
  // [by_schedule] as schedule_timers asks.
  void run(const std::u16string& command, bool separate_process, bool by_schedule);

 private:
  const LaunchEntry* entry_of(UINT id) const;

  SettingsFile& m_settings;
  LaunchHost m_host;
  std::vector<LaunchEntry> m_entries;
};

// Where the menu of [place] pops up on the screen and how TrackPopupMenu
// aligns it there.
struct PopupAnchor {
  POINT at{};
  UINT align = 0;
};
PopupAnchor popup_anchor(const PopupPlace& place);

}  // namespace vesk::host

// The launch menu's settings, captions, popup place and command plans.
#include "app/host/launch_menu.h"

#include <algorithm>
#include <map>

#include "app/host/host_settings.h"
#include "support/text.h"

namespace vesk::host {
namespace {

std::u16string number_text(int n) {
  std::string digits = std::to_string(n);
  return std::u16string(digits.begin(), digits.end());
}

// Entry 3's title is under "T3", its command under "S3" and its own-process flag under "P3". Item
// 4 of entry 2 uses "T2-C4" and "S2-C4".
std::u16string title_key(int n) { return u"T" + number_text(n); }
std::u16string command_key(int n) { return u"S" + number_text(n); }
std::u16string process_key(int n) { return u"P" + number_text(n); }
std::u16string item_title_key(int n, int m) { return u"T" + number_text(n) + u"-C" + number_text(m); }
std::u16string item_command_key(int n, int m) { return u"S" + number_text(n) + u"-C" + number_text(m); }

using Section = std::map<std::u16string, std::u16string>;

// Only the upper-cased key is looked up, so a match needs the section to hold that key in upper
// case. A missing key gives an empty string.
std::u16string value(const Section& section, const std::u16string& key) {
  auto found = section.find(ascii_upper(key));
  return found == section.end() ? std::u16string() : found->second;
}

// The number of the last entry with a title among 1 … k_launch_entries.
template <class TitleOf>
int last_titled(const TitleOf& title_of) {
  // Empty titles before the last titled entry don't stop the scan. With no titles at all the
  // result is 0.
  int last = 0;
  for (int n = 1; n <= k_launch_entries; ++n)
    if (!title_of(n).empty()) last = n;
  return last;
}

bool has_separator(std::u16string_view text) { return text.find_first_of(u"\\/") != std::u16string_view::npos; }

// The program path at the start of [command]: a double-quoted part, else
// the text up to and including ".EXE" (nothing when there is none).
std::u16string exe_part(std::u16string_view command, size_t& end) {
  // In "\"C:\\a b\\x.exe\" -q" the path is C:\a b\x.exe and end is 14, just past the closing
  // quote. An unclosed quote takes the rest of the text.
  if (!command.empty() && command[0] == u'"') {
    size_t close = command.find(u'"', 1);
    end = close == std::u16string_view::npos ? command.size() : close + 1;
    return std::u16string(command.substr(1, (close == std::u16string_view::npos ? command.size() : close) - 1));
  }
  // The first ".EXE" is found case-insensitively. In "tool.exe -v" the path is "tool.exe" and end
  // is 8.
  size_t at = ascii_upper(command).find(u".EXE");
  if (at == std::u16string::npos) {
    end = 0;
    return {};
  }
  end = at + 4;
  return std::u16string(command.substr(0, end));
}

LaunchPlan plan_program(const std::u16string& command, const LaunchContext& context) {
  size_t end = 0;
  std::u16string exe = exe_part(command, end);
  // The check covers the whole command. A quoted program with no ".EXE" anywhere is run exactly as
  // written.
  bool has_exe = ascii_upper(command).find(u".EXE") != std::u16string::npos;
  if (exe.empty() || !has_exe) return {LaunchKind::Program, command};
  if (!has_separator(exe)) {
    // A bare program name: the system's search finds it as it would when
    // the program starts.
    if (context.program_exists(exe)) return {LaunchKind::Program, command};
    return {LaunchKind::ExeNotFound, command};
  }
  // A relative path holding a separator is resolved against the context's folders before the
  // existence check.
  std::u16string resolved = is_absolute_path(exe) ? exe : resolve_spec_path(exe, context.folders);
  if (!context.file_exists(resolved)) return {LaunchKind::ExeNotFound, command};
  std::u16string rest = command.substr(end);
  // The resolved path is quoted so that spaces survive, and the text after the program part
  // follows unchanged.
  return {LaunchKind::Program, u"\"" + resolved + u"\"" + rest};
}

}  // namespace

std::vector<LaunchEntry> load_launch_menu(SettingsFile& settings) {
  Section section;
  for (auto& [key, text] : settings.read_section(k_launch_section)) section.emplace(key, text);
  std::vector<LaunchEntry> entries;
  // Entries up to the last titled one are kept, so an untitled entry between titled ones loads
  // with an empty title.
  int last = last_titled([&](int n) { return value(section, title_key(n)); });
  for (int n = 1; n <= last; ++n) {
    LaunchEntry entry;
    entry.title = value(section, title_key(n));
    entry.command = value(section, command_key(n));
    entry.separate_process = value(section, process_key(n)) == u"1";
    if (entry.is_sub_menu() && !entry.title.empty()) {
      int items = last_titled([&](int m) { return value(section, item_title_key(n, m)); });
      for (int m = 1; m <= items; ++m) {
        LaunchEntry item;
        item.title = value(section, item_title_key(n, m));
        item.command = value(section, item_command_key(n, m));
        // Items take the parent's own-process flag, because only the entry itself has a "P" key.
        item.separate_process = entry.separate_process;
        entry.items.push_back(std::move(item));
      }
    }
    entries.push_back(std::move(entry));
  }
  return entries;
}

bool save_launch_menu(SettingsFile& settings, const std::vector<LaunchEntry>& entries) {
  // The section is written anew: only the keys that hold something, so an
  // entry removed leaves no keys behind. Each write saves the whole file.
  std::u16string position = settings.read(k_launch_section, u"Position");
  bool all = settings.remove(k_launch_section, u"");
  auto put = [&](const std::u16string& key, std::u16string_view text) {
    // write is called before the && with all, so a failed write still lets later writes run but
    // makes the result false.
    if (!text.empty()) all = settings.write(k_launch_section, key, text) && all;
  };
  put(u"Position", position);
  // Entries past k_launch_entries are dropped, and so are items past the same limit.
  int count = std::min(static_cast<int>(entries.size()), k_launch_entries);
  for (int n = 1; n <= count; ++n) {
    const LaunchEntry& entry = entries[n - 1];
    put(title_key(n), entry.title);
    put(command_key(n), entry.command);
    // A false flag writes nothing, and loading reads a missing key as false.
    put(process_key(n), entry.separate_process ? u"1" : u"");
    if (!entry.is_sub_menu()) continue;
    int items = std::min(static_cast<int>(entry.items.size()), k_launch_entries);
    for (int m = 1; m <= items; ++m) {
      put(item_title_key(n, m), entry.items[m - 1].title);
      put(item_command_key(n, m), entry.items[m - 1].command);
    }
  }
  return all;
}

std::u16string launch_caption(int number, std::u16string_view title) {
  // Numbers 1 to 10 get access keys '0' to '9', and 11 onward get 'A', 'B' and so on. So
  // launch_caption(12, u"Edit") gives "&B. Edit".
  char16_t access = number <= 10 ? static_cast<char16_t>(u'0' + number - 1) : static_cast<char16_t>(u'A' + number - 11);
  return std::u16string(u"&") + access + u". " + std::u16string(title);
}

PopupPlace read_popup_place(std::u16string_view position) {
  int32_t x = 0, y = 0;
  // Unreadable text or 0,0 means centre. Both coordinates negative means the cursor. Anything
  // else, including a single negative coordinate, is a point.
  if (!read_position(position, x, y) || (x == 0 && y == 0)) return {PopupPlace::Centre, 0, 0};
  if (x < 0 && y < 0) return {PopupPlace::Cursor, 0, 0};
  return {PopupPlace::Point, x, y};
}

LaunchPlan plan_launch(std::u16string_view text, bool separate_process, const LaunchContext& context) {
  std::u16string command(trim_blanks(text));
  if (command.empty()) return {};
  // A bare name that exists in the program folder gets that folder put in front of it.
  if (!has_separator(command) && context.file_exists(context.folders.program + u"\\" + command))
    command = context.folders.program + u"\\" + command;
  // The first ".VSK", found case-insensitively, marks a script. Text after it is passed on as
  // arguments.
  size_t vsk = ascii_upper(command).find(u".VSK");
  if (vsk == std::u16string::npos) return plan_program(command, context);
  if (!separate_process) return {LaunchKind::Script, command};
  // "demo.vsk -x" becomes the quoted program file, the quoted resolved script path, and " -x" with
  // its leading space kept.
  std::u16string path = resolve_spec_path(std::u16string(trim_blanks(command.substr(0, vsk + 4))), context.folders);
  return {LaunchKind::SeparateScript,
          u"\"" + context.program_file + u"\" \"" + path + u"\"" + command.substr(vsk + 4)};
}

}  // namespace vesk::host

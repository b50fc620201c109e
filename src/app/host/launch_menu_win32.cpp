// The launch menu on Windows and the running of its entries.
#ifdef _WIN32
#include "app/host/launch_menu_win32.h"

#include <shellapi.h>

#include <exception>

#include "app/dialogs/dialog_windows.h"
#include "builtins/core/shell_rules.h"
#include "platform/platform.h"
#include "support/messages.h"
#include "support/utf.h"

namespace vesk::host {
namespace {

using dialogs::wide;

// The command id of entry number entry (from 1) and item number item (0 for the entry itself):
// entry 3 gives 2300 and its fifth item 2305. entry_of decodes the same scheme.
UINT command_of(int entry, int item) {
  return k_launch_first_command + static_cast<UINT>(entry) * 100 + static_cast<UINT>(item);
}

// A bare program name as the system finds it when it starts the program.
bool found_on_search_path(std::u16string_view name) {
  // With no path list, SearchPathW searches the system's usual order, so a bare program name is
  // found without a folder.
  std::u16string text(name);
  wchar_t found[MAX_PATH] = {};
  return SearchPathW(nullptr, wide(text), nullptr, MAX_PATH, found, nullptr) != 0;
}

// Starts [command] as a process in its program's folder; a command that
// is no program (a document, a folder) is opened by the shell instead.
void start_program(std::u16string command) {
  // The process starts in its program's own folder; when no folder is named or that folder does
  // not exist, it inherits the current directory.
  std::u16string folder = shell::program_folder(command);
  bool in_folder = !folder.empty() && platform::directory_exists(folder);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  // CreateProcessW may write into its command-line buffer, so the command is taken by value and
  // its own buffer is passed.
  if (CreateProcessW(nullptr, reinterpret_cast<wchar_t*>(command.data()), nullptr, nullptr, FALSE, 0, nullptr,
                     in_folder ? wide(folder) : nullptr, &startup, &process)) {
    // The handles are closed at once; the launcher does not wait for the process.
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return;
  }
  ShellExecuteW(nullptr, L"open", wide(command), nullptr, nullptr, SW_SHOWNORMAL);
}

}  // namespace

LaunchMenu::LaunchMenu(SettingsFile& settings, LaunchHost host) : m_settings(settings), m_host(std::move(host)) {}

void LaunchMenu::reload() { m_entries = load_launch_menu(m_settings); }

void LaunchMenu::append_entries(HMENU menu) const {
  for (size_t n = 1; n <= m_entries.size(); ++n) {
    const LaunchEntry& entry = m_entries[n - 1];
    // Untitled entries are skipped but keep their number, so captions and command ids follow the
    // settings numbering.
    if (entry.title.empty()) continue;
    std::u16string caption = launch_caption(static_cast<int>(n), entry.title);
    if (!entry.is_sub_menu()) {
      AppendMenuW(menu, MF_STRING, command_of(static_cast<int>(n), 0), wide(caption));
      continue;
    }
    HMENU sub = CreatePopupMenu();
    for (size_t m = 1; m <= entry.items.size(); ++m)
      if (!entry.items[m - 1].title.empty())
        AppendMenuW(sub, MF_STRING, command_of(static_cast<int>(n), static_cast<int>(m)),
                    wide(launch_caption(static_cast<int>(m), entry.items[m - 1].title)));
    // The sub-menu is appended even when none of its items has a title.
    AppendMenuW(menu, MF_POPUP | MF_STRING, reinterpret_cast<UINT_PTR>(sub), wide(caption));
  }
}

PopupAnchor popup_anchor(const PopupPlace& place) {
  switch (place.kind) {
    case PopupPlace::Cursor: {
      PopupAnchor anchor{{}, TPM_LEFTALIGN | TPM_TOPALIGN};
      GetCursorPos(&anchor.at);
      return anchor;
    }
    case PopupPlace::Point:
      return {{place.x, place.y}, TPM_LEFTALIGN | TPM_TOPALIGN};
    case PopupPlace::Centre:
      break;
  }
  // Centre places the middle of the menu at the middle of the primary screen.
  return {{GetSystemMetrics(SM_CXSCREEN) / 2, GetSystemMetrics(SM_CYSCREEN) / 2}, TPM_CENTERALIGN | TPM_VCENTERALIGN};
}

void LaunchMenu::pop_up(HWND owner) {
  pop_up_at(owner, read_popup_place(m_settings.read(k_launch_section, u"Position")));
}

void LaunchMenu::pop_up_at(HWND owner, const PopupPlace& place) {
  HMENU menu = CreatePopupMenu();
  append_entries(menu);
  // The separator is added only after some entry, so an empty menu shows just the settings entry.
  if (GetMenuItemCount(menu) > 0) AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
  AppendMenuW(menu, MF_STRING, k_launch_setting_command, wide(message(MessageId::MenuSetLunchMenu)));
  PopupAnchor anchor = popup_anchor(place);
  // A menu of a window that is not in front does not close when the user
  // clicks elsewhere.
  SetForegroundWindow(owner);
  UINT chosen = static_cast<UINT>(
      TrackPopupMenuEx(menu, TPM_RETURNCMD | anchor.align, anchor.at.x, anchor.at.y, owner, nullptr));
  // This empty message follows up the SetForegroundWindow call above once the menu has closed.
  PostMessageW(owner, WM_NULL, 0, 0);
  DestroyMenu(menu);
  // With TPM_RETURNCMD the choice comes back here (0 when the menu was dismissed) rather than
  // being posted as WM_COMMAND; the menu and its sub-menus are destroyed first.
  if (chosen) command(chosen);
}

const LaunchEntry* LaunchMenu::entry_of(UINT id) const {
  if (id < k_launch_first_command || id >= k_launch_last_command) return nullptr;
  // For 2305, n is 3 and m is 5; ids 2000 … 2099 give n 0 and are refused.
  size_t n = (id - k_launch_first_command) / 100, m = (id - k_launch_first_command) % 100;
  if (n < 1 || n > m_entries.size()) return nullptr;
  const LaunchEntry& entry = m_entries[n - 1];
  if (m == 0) return &entry;
  return m <= entry.items.size() ? &entry.items[m - 1] : nullptr;
}

bool LaunchMenu::command(UINT id) {
  if (id == k_launch_setting_command) {
    if (m_host.edit) m_host.edit();
    return true;
  }
  const LaunchEntry* entry = entry_of(id);
  if (!entry) return false;
  // The entry is copied: running a script may rebuild the menu.
  LaunchEntry chosen = *entry;
  run(chosen.command, chosen.separate_process, false);
  return true;
}

void LaunchMenu::run(const std::u16string& command, bool separate_process, bool by_schedule) {
  try {
    LaunchContext context;
    // Relative script specs are resolved against the program folder and the current directory.
    context.folders = {platform::program_directory(), platform::current_directory(), false};
    wchar_t self[MAX_PATH * 2] = {};
    // This program's own path is what a separate-process script starts.
    GetModuleFileNameW(nullptr, self, MAX_PATH * 2);
    context.program_file = reinterpret_cast<const char16_t*>(self);
    context.file_exists = [](std::u16string_view path) { return platform::file_exists(path); };
    context.program_exists = [](std::u16string_view name) { return found_on_search_path(name); };
    LaunchPlan plan = plan_launch(command, separate_process, context);
    switch (plan.kind) {
      case LaunchKind::Nothing: return;
      case LaunchKind::ExeNotFound: m_host.notify(message(MessageId::HostExeNotFound) + plan.command); return;
      case LaunchKind::Program:
      case LaunchKind::SeparateScript: start_program(plan.command); return;
      case LaunchKind::Script: m_host.play_script(plan.command, by_schedule); return;
    }
  } catch (const std::exception& e) {
    m_host.notify(message(MessageId::LaunchRunFailed, u16(e.what())));
  }
}

}  // namespace vesk::host
#endif

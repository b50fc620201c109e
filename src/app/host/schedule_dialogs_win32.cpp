// The launcher's editing dialogs.
#ifdef _WIN32
#include "app/host/schedule_dialogs_win32.h"

#include "app/dialogs/dialog_windows.h"
#include "support/messages.h"

namespace vesk::host {

bool show_schedule_dialog(HWND owner, SettingsFile&) {
  MessageBoxW(owner, dialogs::wide(message(MessageId::HostNotYetAvailable, message(MessageId::MenuSchedules))),
              L"VESK", MB_OK);
  return false;
}

std::optional<std::u16string> show_timer_dialog(HWND, const std::u16string&) { return std::nullopt; }

}  // namespace vesk::host
#endif

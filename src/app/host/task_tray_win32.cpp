// The notification-area icon.
#ifdef _WIN32
#include <windows.h>
#include <shellapi.h>

#include "app/host/task_tray.h"
#include "platform/platform.h"

namespace vesk::host {

TaskTray::TaskTray(HWND owner) : m_owner(owner) {
  // The shell broadcasts this registered message when it restarts, and the bar compares incoming
  // messages with it to add the icon again.
  m_taskbar_created = RegisterWindowMessageW(L"TaskbarCreated");
  m_icon = static_cast<HICON>(LoadImageW(GetModuleHandleW(nullptr), L"MAINICON", IMAGE_ICON, 16, 16, 0));
  // A program built without the icon (a test runner) still gets one.
  if (!m_icon) m_icon = static_cast<HICON>(LoadImageW(nullptr, IDI_APPLICATION, IMAGE_ICON, 16, 16, LR_SHARED));
}

TaskTray::~TaskTray() {
  remove();
  if (m_icon) DestroyIcon(m_icon);
}

NOTIFYICONDATAW TaskTray::data(const std::u16string& tip) const {
  NOTIFYICONDATAW d{};
  d.cbSize = sizeof d;
  d.hWnd = m_owner;
  d.uID = k_tray_icon_id;
  d.uFlags = NIF_ICON | NIF_MESSAGE | NIF_TIP;
  d.uCallbackMessage = k_msg_tray_icon;
  d.hIcon = m_icon;
  // One szTip slot is kept for the terminating zero, which the zeroed structure already holds; a
  // longer tip is cut.
  std::u16string cut = tip.substr(0, sizeof d.szTip / sizeof d.szTip[0] - 1);
  cut.copy(reinterpret_cast<char16_t*>(d.szTip), cut.size());
  return d;
}

bool TaskTray::add(const std::u16string& tip) {
  NOTIFYICONDATAW d = data(tip);
  m_shown = Shell_NotifyIconW(NIM_ADD, &d) != FALSE;
  // The shell may still be starting (at log-on, or after it restarted).
  for (int i = 0; i < 9 && !m_shown; ++i) {
    // Each retry waits for two rounds of message handling and a 100 ms sleep, so nine failed
    // retries take about 1.8 seconds.
    for (int j = 0; j < 2; ++j) {
      platform::pump_messages();
      Sleep(100);
    }
    // Modify succeeds when the icon already exists in the shell; otherwise add is tried again.
    m_shown = Shell_NotifyIconW(NIM_MODIFY, &d) != FALSE || Shell_NotifyIconW(NIM_ADD, &d) != FALSE;
  }
  return m_shown;
}

void TaskTray::remove() {
  if (!m_shown) return;
  // Deleting needs only the window and the identifier, so the tip is left empty.
  NOTIFYICONDATAW d = data(u"");
  Shell_NotifyIconW(NIM_DELETE, &d);
  m_shown = false;
}

}  // namespace vesk::host
#endif

// The launcher's place in the notification area: its icon (resource
// "MAINICON" at 16 x 16, the bar's caption as tip), added with retries,
// removed, and added again when the shell restarts. Windows only.
#pragma once

#include <windows.h>

#include <string>

namespace vesk::host {

// The icon's callback message to the launcher bar and its identifier.
inline constexpr UINT k_msg_tray_icon = WM_APP + 6;
inline constexpr UINT k_tray_icon_id = 1;

class TaskTray {
 public:
  explicit TaskTray(HWND owner);
  ~TaskTray();
  TaskTray(const TaskTray&) = delete;
  TaskTray& operator=(const TaskTray&) = delete;

  // The shell's "TaskbarCreated" message: the icon must be added again.
  UINT taskbar_created() const { return m_taskbar_created; }
  // Adds the icon with [tip]; when the shell does not take it, waits 200 ms
  // (handling messages twice) and tries to modify it instead, up to 9
  // times. False when it never took it.
  bool add(const std::u16string& tip);
  void remove();
  bool shown() const { return m_shown; }

 private:
  NOTIFYICONDATAW data(const std::u16string& tip) const;

  HWND m_owner;
  HICON m_icon = nullptr;
  UINT m_taskbar_created = 0;
  bool m_shown = false;
};

}  // namespace vesk::host

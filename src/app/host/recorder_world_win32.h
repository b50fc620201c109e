// The recorder's view of the desktop over Win32: windows, controls and
// accessible objects as the converters ask for them. Windows only.
#pragma once

#include <windows.h>

#include "app/recorder/recorder_world.h"

namespace vesk::host {

// The program's own windows, which the recorder leaves out.
struct OwnWindows {
  HWND launcher = nullptr;
  HWND stop_form = nullptr;
  HWND application = nullptr;  // none in this program; kept for the rule
};

// Fills [out]'s item name, button kind and check state for [control] and
// the screen point [at] (recorder_items_win32.cpp).
void describe_item(HWND control, POINT at, recorder::ControlInfo& out);

class Win32RecorderWorld final : public recorder::RecorderWorld {
 public:
  explicit Win32RecorderWorld(OwnWindows own) : m_own(own) {}

  recorder::WindowHandle foreground_window() override;
  recorder::WindowHandle window_at(recorder::Point p) override;
  recorder::WindowHandle top_level_of(recorder::WindowHandle window) override;
  recorder::WindowHandle mdi_child_at(recorder::WindowHandle top_level, recorder::Point p) override;
  bool exists(recorder::WindowHandle window) override;
  std::u16string title(recorder::WindowHandle window) override;
  std::u16string class_name(recorder::WindowHandle window) override;
  bool rectangle(recorder::WindowHandle window, recorder::Rect& out) override;
  bool visible(recorder::WindowHandle window) override;
  bool minimised(recorder::WindowHandle window) override;
  recorder::OwnWindow own_window(recorder::WindowHandle window) override;
  recorder::WindowPart part_at(recorder::WindowHandle top_level, recorder::Point p) override;
  recorder::Rect virtual_desktop() override;
  recorder::Point cursor_position() override;
  recorder::Rect launcher_bar_rectangle() override;
  recorder::AccessibleInfo accessible_at(recorder::Point p) override;
  recorder::ControlInfo control_at(recorder::Point p) override;
  recorder::FocusedEdit focused_edit() override;
  std::u16string edit_text(recorder::WindowHandle edit) override;

  // The keyboard focus when the key being converted was pressed (null:
  // ask the desktop now); focused_edit() answers with it.
  void set_key_focus(HWND focus) { m_key_focus = focus; }
  // Forgets what the last recording learnt.
  void reset() { m_key_focus = m_numbered_edit = nullptr; }

 private:
  OwnWindows m_own;
  HWND m_key_focus = nullptr;
  // The number of the last focused edit: a typist's keys ask for it
  // again and again, and counting controls costs calls into its program.
  HWND m_numbered_edit = nullptr;
  int32_t m_edit_number = 0;
};

}  // namespace vesk::host

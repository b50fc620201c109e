// The recorder's view of the desktop over Win32. The control numbers come
// from the one control enumeration of the control functions, the
// accessible object from the accessibility built-ins' reader, so that a
// recorded line names a control as the played line will find it.
#ifdef _WIN32
#include "app/host/recorder_world_win32.h"

#include "builtins/gui/accessibility.h"
#include "builtins/gui/control_classes.h"
#include "builtins/gui/remote_memory.h"
#include "builtins/gui/virtual_desktop.h"

namespace vesk::host {
namespace {

using recorder::WindowHandle;
using recorder::WindowPart;

HWND hwnd(WindowHandle window) { return reinterpret_cast<HWND>(static_cast<uintptr_t>(window)); }
WindowHandle handle(HWND window) { return static_cast<WindowHandle>(reinterpret_cast<uintptr_t>(window)); }

recorder::Rect rect_of(const RECT& r) { return {r.left, r.top, r.right, r.bottom}; }

// An edit's text can be long; the recorder cuts what it writes itself.
constexpr LRESULT k_edit_text_limit = 1 << 20;

// The families a control can belong to, in the order its number is
// looked for: the first family that takes it counts it.
constexpr uint32_t k_families[] = {
    gui::k_family_buttons, gui::k_family_lists,  gui::k_family_tabs,    gui::k_family_trees,
    gui::k_family_list_views, gui::k_family_tool_bars, gui::k_family_edits, gui::k_family_statics,
    gui::k_family_status_bars, gui::k_family_sliders,
};

// [control]'s number among the controls of its family in [top_level]; 0
// when no family takes it. The family is told from the classes first, so
// that the controls are counted once.
int32_t number_in_family(HWND top_level, HWND control, uint32_t only = 0) {
  std::u16string klass = gui::real_class_of(control);
  HWND parent = GetParent(control);
  std::u16string parent_class = parent && parent != top_level ? gui::real_class_of(parent) : std::u16string();
  gui::ControlFacts facts{klass, parent_class, GetWindow(control, GW_CHILD) != nullptr, false};
  for (uint32_t family : k_families) {
    if ((only && family != only) || !gui::in_families(facts, family)) continue;
    if (int32_t number = gui::control_number(top_level, control, family)) return number;
  }
  return 0;
}

WindowPart part_of_hit(LRESULT hit) {
  switch (hit) {
    case HTCLIENT: return WindowPart::client;
    case HTCAPTION: return WindowPart::caption;
    case HTLEFT:
    case HTRIGHT:
    case HTTOP:
    case HTBOTTOM:
    case HTTOPLEFT:
    case HTTOPRIGHT:
    case HTBOTTOMLEFT:
    case HTBOTTOMRIGHT:
    case HTBORDER: return WindowPart::border;
    case HTMENU: return WindowPart::menu_bar;
    case HTSYSMENU: return WindowPart::system_menu;
    case HTMINBUTTON: return WindowPart::min_button;
    case HTMAXBUTTON: return WindowPart::max_button;
    case HTCLOSE: return WindowPart::close_button;
    default: return WindowPart::other;
  }
}

}  // namespace

WindowHandle Win32RecorderWorld::foreground_window() { return handle(GetForegroundWindow()); }

// The window under [p], then down through its children to the deepest
// one there: the system's answer skips static and disabled children.
WindowHandle Win32RecorderWorld::window_at(recorder::Point p) {
  POINT at{p.x, p.y};
  HWND window = WindowFromPoint(at);
  for (int depth = 0; window && depth < 32; ++depth) {
    POINT local = at;
    ScreenToClient(window, &local);
    HWND child = ChildWindowFromPointEx(window, local, CWP_SKIPINVISIBLE | CWP_SKIPTRANSPARENT);
    if (!child || child == window) break;
    window = child;
  }
  return handle(window);
}

WindowHandle Win32RecorderWorld::top_level_of(WindowHandle window) {
  HWND root = GetAncestor(hwnd(window), GA_ROOT);
  return handle(root ? root : hwnd(window));
}

WindowHandle Win32RecorderWorld::mdi_child_at(WindowHandle top_level, recorder::Point p) {
  HWND client = FindWindowExW(hwnd(top_level), nullptr, L"MDIClient", nullptr);
  if (!client) return recorder::k_no_window;
  POINT local{p.x, p.y};
  ScreenToClient(client, &local);
  HWND child = ChildWindowFromPointEx(client, local, CWP_SKIPINVISIBLE);
  return child && child != client ? handle(child) : recorder::k_no_window;
}

bool Win32RecorderWorld::exists(WindowHandle window) { return window && IsWindow(hwnd(window)); }

std::u16string Win32RecorderWorld::title(WindowHandle window) { return gui::text_of(hwnd(window)); }

std::u16string Win32RecorderWorld::class_name(WindowHandle window) {
  wchar_t buffer[256];
  int length = GetClassNameW(hwnd(window), buffer, 256);
  return std::u16string(reinterpret_cast<const char16_t*>(buffer), static_cast<size_t>(length > 0 ? length : 0));
}

bool Win32RecorderWorld::rectangle(WindowHandle window, recorder::Rect& out) {
  RECT r;
  if (!GetWindowRect(hwnd(window), &r)) return false;
  out = rect_of(r);
  return true;
}

bool Win32RecorderWorld::visible(WindowHandle window) { return IsWindowVisible(hwnd(window)); }
bool Win32RecorderWorld::minimised(WindowHandle window) { return IsIconic(hwnd(window)); }

recorder::OwnWindow Win32RecorderWorld::own_window(WindowHandle window) {
  HWND w = hwnd(window);
  if (!w) return recorder::OwnWindow::none;
  if (w == m_own.launcher) return recorder::OwnWindow::launcher;
  if (w == m_own.stop_form) return recorder::OwnWindow::stop_form;
  if (w == m_own.application) return recorder::OwnWindow::application;
  return recorder::OwnWindow::none;
}

WindowPart Win32RecorderWorld::part_at(WindowHandle top_level, recorder::Point p) {
  DWORD_PTR hit = HTNOWHERE;
  LPARAM at = MAKELPARAM(static_cast<int16_t>(p.x), static_cast<int16_t>(p.y));
  if (!SendMessageTimeoutW(hwnd(top_level), WM_NCHITTEST, 0, at, SMTO_ABORTIFHUNG, 500, &hit)) return WindowPart::other;
  return part_of_hit(static_cast<LRESULT>(hit));
}

recorder::Rect Win32RecorderWorld::virtual_desktop() { return rect_of(gui::virtual_desktop()); }

recorder::Point Win32RecorderWorld::cursor_position() {
  POINT p{};
  GetCursorPos(&p);
  return {p.x, p.y};
}

recorder::Rect Win32RecorderWorld::launcher_bar_rectangle() {
  RECT r{};
  if (m_own.launcher) GetWindowRect(m_own.launcher, &r);
  return rect_of(r);
}

recorder::AccessibleInfo Win32RecorderWorld::accessible_at(recorder::Point p) {
  gui::AccPointInfo info;
  recorder::AccessibleInfo out;
  if (!gui::accessible_at_point({p.x, p.y}, info)) return out;
  out.found = true;
  out.name = info.name;
  out.role = info.role;
  out.state = info.state;
  return out;
}

recorder::ControlInfo Win32RecorderWorld::control_at(recorder::Point p) {
  recorder::ControlInfo out;
  HWND control = hwnd(window_at(p));
  HWND top = GetAncestor(control, GA_ROOT);
  if (!control) return out;
  out.handle = handle(control);
  out.class_name = class_name(out.handle);
  // A combo box's dropped list is a window of the desktop, no child of the
  // dialog; it is a control all the same.
  if (control == top && out.class_name != u"ComboLBox") return {};
  out.number = number_in_family(top, control);
  describe_item(control, {p.x, p.y}, out);
  return out;
}

// The focus of the foreground window's thread, when it is on an edit.
recorder::FocusedEdit Win32RecorderWorld::focused_edit() {
  recorder::FocusedEdit out;
  HWND focus = m_key_focus && IsWindow(m_key_focus) ? m_key_focus : nullptr;
  if (!focus) {
    GUITHREADINFO thread{};
    thread.cbSize = sizeof thread;
    HWND front = GetForegroundWindow();
    if (!front || !GetGUIThreadInfo(GetWindowThreadProcessId(front, nullptr), &thread) || !thread.hwndFocus) return out;
    focus = thread.hwndFocus;
  }
  HWND top = GetAncestor(focus, GA_ROOT);
  if (focus != m_numbered_edit) {
    m_numbered_edit = focus;
    m_edit_number = number_in_family(top, focus, gui::k_family_edits);
  }
  int32_t number = m_edit_number;
  if (number == 0) return out;
  out.handle = handle(focus);
  out.top_level = handle(top);
  out.number = number;
  out.multi_line = (GetWindowLongW(focus, GWL_STYLE) & ES_MULTILINE) != 0;
  return out;
}

std::u16string Win32RecorderWorld::edit_text(WindowHandle edit) { return gui::sent_text(hwnd(edit), k_edit_text_limit); }

}  // namespace vesk::host
#endif

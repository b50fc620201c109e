// What the recorder asks about the desktop while it turns input events into
// script lines: windows, controls, accessible objects, the cursor. The
// converters see only this interface, so they are portable and their tests
// feed them a table of windows; the Windows host implements it over Win32.
#pragma once

#include <cstdint>
#include <string>

namespace vesk::recorder {

// A window handle as a number; 0 is no window.
using WindowHandle = std::uint64_t;
constexpr WindowHandle k_no_window = 0;

struct Point {
  std::int32_t x = 0;
  std::int32_t y = 0;
};

struct Rect {
  std::int32_t left = 0;
  std::int32_t top = 0;
  std::int32_t right = 0;
  std::int32_t bottom = 0;

  std::int32_t width() const { return right - left; }
  std::int32_t height() const { return bottom - top; }
  bool empty() const { return right <= left || bottom <= top; }
  bool contains(Point p) const { return p.x >= left && p.x < right && p.y >= top && p.y < bottom; }
  friend bool operator==(const Rect&, const Rect&) = default;
};

// The product's own windows, which the recorder never writes lines for.
enum class OwnWindow {
  none,
  application,  // the hidden application window
  launcher,     // the launcher bar
  stop_form,
};

// Which part of a window a point lies on, as the window's own hit test says.
// The high level needs it to tell a click on the menu bar or on a title-bar
// button, or the start of a move or resize, from a click into the client.
enum class WindowPart {
  client,
  caption,       // the title bar: a drag here moves the window
  border,        // a sizing border or corner: a drag here resizes it
  menu_bar,
  system_menu,   // the icon at the left of the title bar
  min_button,
  max_button,
  close_button,
  other,
};

// The accessible object under a point. [role] and [state] are the numbers
// of the accessibility interface (role 43 push button, 44 check button,
// 45 radio button, 34 list item, 36 outline item, 37 page tab, 12 menu item,
// ...; state bit 0x10 checked, 0x20 mixed).
struct AccessibleInfo {
  bool found = false;
  std::u16string name;
  std::int32_t role = 0;
  std::uint32_t state = 0;
};

// What kind of button a control of the button class is (from its style).
enum class ButtonKind { none, push, check, three_state, radio };

// The control under a point: the deepest child window there.
struct ControlInfo {
  WindowHandle handle = k_no_window;
  std::u16string class_name;
  // The control's number among the controls of its family in its top-level
  // window, as the control enumeration counts it (the number SENDSTR and the
  // item functions take).
  std::int32_t number = 0;
  // The name of what lies under the point as the control itself tells it:
  // the entry of a list box or combo list, the item of a list view, tree or
  // tab control, the button of a tool bar, a button's text without its "&".
  // Empty when the control tells none; the accessible name stands in then.
  std::u16string item_name;
  ButtonKind button = ButtonKind::none;
  std::int32_t check_state = 0;  // check boxes and radio buttons: 0, 1 or 2 (mixed)
  // The button has already taken the click being converted (released, its
  // check state is the one the click left): a click quicker than the poll.
  bool click_taken = false;
};

// The edit control that has the keyboard focus.
struct FocusedEdit {
  WindowHandle handle = k_no_window;  // k_no_window: the focus is on no edit
  WindowHandle top_level = k_no_window;
  std::int32_t number = 0;            // as ControlInfo::number
  bool multi_line = false;
};

class RecorderWorld {
 public:
  virtual ~RecorderWorld() = default;

  virtual WindowHandle foreground_window() = 0;
  // The deepest window under [p] (a child window where there is one).
  virtual WindowHandle window_at(Point p) = 0;
  // The top-level window that [window] belongs to ([window] itself when it
  // is one).
  virtual WindowHandle top_level_of(WindowHandle window) = 0;
  // The MDI child of the frame [top_level] that lies under [p], or
  // k_no_window when [top_level] has no MDI client or [p] is on none.
  virtual WindowHandle mdi_child_at(WindowHandle top_level, Point p) = 0;

  virtual bool exists(WindowHandle window) = 0;
  virtual std::u16string title(WindowHandle window) = 0;
  virtual std::u16string class_name(WindowHandle window) = 0;
  // The window's rectangle in screen pixels; false when it cannot be read.
  virtual bool rectangle(WindowHandle window, Rect& out) = 0;
  virtual bool visible(WindowHandle window) = 0;
  virtual bool minimised(WindowHandle window) = 0;
  virtual OwnWindow own_window(WindowHandle window) = 0;
  virtual WindowPart part_at(WindowHandle top_level, Point p) = 0;

  virtual Rect virtual_desktop() = 0;
  virtual Point cursor_position() = 0;
  virtual Rect launcher_bar_rectangle() = 0;

  virtual AccessibleInfo accessible_at(Point p) = 0;
  virtual ControlInfo control_at(Point p) = 0;
  // The focused edit control of the foreground window's thread.
  virtual FocusedEdit focused_edit() = 0;
  // The whole text of the edit control [edit].
  virtual std::u16string edit_text(WindowHandle edit) = 0;
};

// The recorder's settings, read from the settings file when recording starts.
struct RecorderSettings {
  int rec_level = 0;               // RecLevel: 0 or less low level, 1 high, 2 high with command comments
  bool mouse_org = false;          // MouseOrg "1": mouse positions relative to the window
  bool not_extra_mov_rec = false;  // NotExtraMovRec "1"
  bool not_class_rec = false;      // NotClassRec "1": GETID without the class
  bool high_level() const { return rec_level > 0; }
};

}  // namespace vesk::recorder

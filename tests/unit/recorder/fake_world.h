// A desktop of our own model for the recorder's tests: a table of windows,
// the controls and accessible objects at places on them, the focus and the
// cursor. Windows are found under a point in the order they were added,
// last added on top.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "app/recorder/recorder.h"
#include "app/recorder/recorder_world.h"

namespace vesk::recorder::testing {

// One row of the window table; the defaults describe a visible, unminimised top-level window that
// is none of the program's own.
struct FakeWindow {
  WindowHandle handle = k_no_window;
  std::u16string title;
  std::u16string class_name;
  Rect rect;
  WindowHandle parent = k_no_window;  // for child windows and MDI children
  bool mdi_child = false;
  bool visible = true;
  bool minimised = false;
  OwnWindow own = OwnWindow::none;
  Rect caption;  // the title bar, when the window has one
};

// A rectangle on the desktop and what accessible_at, control_at and part_at report inside it;
// spots are tried in the order added and the first that contains the point wins, the reverse of
// how windows are found.
struct FakeSpot {
  Rect rect;
  AccessibleInfo accessible;
  ControlInfo control;
  WindowPart part = WindowPart::client;
};

// Fills only handle, title, class, rectangle and own; a test sets parent, mdi_child, caption and
// the rest on the reference add returns.
inline FakeWindow make_window(WindowHandle handle, std::u16string title, std::u16string class_name, Rect rect,
                              OwnWindow own = OwnWindow::none) {
  FakeWindow window;
  window.handle = handle;
  window.title = std::move(title);
  window.class_name = std::move(class_name);
  window.rect = rect;
  window.own = own;
  return window;
}

class FakeWorld : public RecorderWorld {
 public:
  FakeWindow& add(WindowHandle handle, std::u16string title, std::u16string class_name, Rect rect,
                  OwnWindow own = OwnWindow::none) {
    return add(make_window(handle, std::move(title), std::move(class_name), rect, own));
  }
  // Stores a copy and returns a reference into the vector, which a later add or remove can
  // invalidate.
  FakeWindow& add(FakeWindow window) {
    m_windows.push_back(window);
    return m_windows.back();
  }
  // Linear search; with two windows of one handle it always returns the one added first.
  FakeWindow* find(WindowHandle handle) {
    for (FakeWindow& window : m_windows)
      if (window.handle == handle) return &window;
    return nullptr;
  }
  // Erases every window with the handle; the spots stay.
  void remove(WindowHandle handle) {
    std::erase_if(m_windows, [&](const FakeWindow& window) { return window.handle == handle; });
  }
  void add_spot(FakeSpot spot) { m_spots.push_back(spot); }

  // Tests set these fields directly to stage the world the recorder reads.
  WindowHandle m_foreground = k_no_window;
  Point m_cursor;
  Rect m_desktop{0, 0, 1920, 1080};
  Rect m_bar{0, 0, 200, 40};
  FocusedEdit m_focus;
  std::map<WindowHandle, std::u16string> m_edit_texts;

  WindowHandle foreground_window() override { return m_foreground; }
  // Walking from the last added window back makes the last added the topmost; hidden and minimised
  // windows are passed over, and a child added after its parent wins over the parent's rectangle.
  WindowHandle window_at(Point p) override {
    for (auto it = m_windows.rbegin(); it != m_windows.rend(); ++it)
      if (it->visible && !it->minimised && it->rect.contains(p)) return it->handle;
    return k_no_window;
  }
  // Follows parent links to a window without one; an unknown handle, or a parent missing from the
  // table, gives k_no_window.
  WindowHandle top_level_of(WindowHandle window) override {
    FakeWindow* found = find(window);
    while (found && found->parent != k_no_window) found = find(found->parent);
    return found ? found->handle : k_no_window;
  }
  // Unlike window_at, visibility and minimising are not checked here; only MDI children of the
  // given top-level window count.
  WindowHandle mdi_child_at(WindowHandle top_level, Point p) override {
    for (auto it = m_windows.rbegin(); it != m_windows.rend(); ++it)
      if (it->mdi_child && it->parent == top_level && it->rect.contains(p)) return it->handle;
    return k_no_window;
  }
  bool exists(WindowHandle window) override { return find(window) != nullptr; }
  std::u16string title(WindowHandle window) override { return find(window) ? find(window)->title : u""; }
  std::u16string class_name(WindowHandle window) override {
    return find(window) ? find(window)->class_name : u"";
  }
  // On an unknown handle out is left as it was and the result is false.
  bool rectangle(WindowHandle window, Rect& out) override {
    if (!find(window)) return false;
    out = find(window)->rect;
    return true;
  }
  bool visible(WindowHandle window) override { return find(window) && find(window)->visible; }
  bool minimised(WindowHandle window) override { return find(window) && find(window)->minimised; }
  OwnWindow own_window(WindowHandle window) override {
    return find(window) ? find(window)->own : OwnWindow::none;
  }
  // Spots win wherever they lie, whatever the top-level window; then the given window's caption;
  // anything else, an unknown window included, counts as client.
  WindowPart part_at(WindowHandle top_level, Point p) override {
    for (const FakeSpot& spot : m_spots)
      if (spot.rect.contains(p)) return spot.part;
    FakeWindow* window = find(top_level);
    if (window && window->caption.contains(p)) return WindowPart::caption;
    return WindowPart::client;
  }
  Rect virtual_desktop() override { return m_desktop; }
  Point cursor_position() override { return m_cursor; }
  Rect launcher_bar_rectangle() override { return m_bar; }
  AccessibleInfo accessible_at(Point p) override {
    for (const FakeSpot& spot : m_spots)
      if (spot.rect.contains(p)) return spot.accessible;
    return {};
  }
  ControlInfo control_at(Point p) override {
    for (const FakeSpot& spot : m_spots)
      if (spot.rect.contains(p)) return spot.control;
    return {};
  }
  FocusedEdit focused_edit() override { return m_focus; }
  // operator[] inserts an empty text for an edit never given one, so an unknown edit reads as
  // empty.
  std::u16string edit_text(WindowHandle edit) override { return m_edit_texts[edit]; }

 private:
  std::vector<FakeWindow> m_windows;
  std::vector<FakeSpot> m_spots;
};

}  // namespace vesk::recorder::testing

// The low level: event records to KBD, MMV, BTN and ACW lines.
#include "app/recorder/low_level.h"

#include <optional>

#include "app/recorder/script_text.h"
#include "app/recorder/window_rules.h"

namespace vesk::recorder {
namespace {

// Window placements whose left edge lies beyond this are off screen (a
// minimised window's parking place) and are not written.
constexpr std::int32_t k_far_edge = 9999;
// An event this long after the previous one starts the recording proper.
constexpr std::int64_t k_start_pause_ms = 100;

// index picks the slot in state.button_ignored and state.button_down (0 left, 1 right, 2 middle),
// and name becomes the first argument of a BTN line.
struct Button {
  int index;
  std::u16string_view name;
};

// A left double click counts as a left press, so it is written as BTN(LEFT,DOWN,...); any message
// that is not a press gives nothing.
std::optional<Button> pressed_button(std::int64_t message) {
  switch (message) {
    case k_left_down:
    case k_left_double: return Button{0, u"LEFT"};
    case k_right_down: return Button{1, u"RIGHT"};
    case k_middle_down: return Button{2, u"MIDDLE"};
    default: return std::nullopt;
  }
}

std::optional<Button> released_button(std::int64_t message) {
  switch (message) {
    case k_left_up: return Button{0, u"LEFT"};
    case k_right_up: return Button{1, u"RIGHT"};
    case k_middle_up: return Button{2, u"MIDDLE"};
    default: return std::nullopt;
  }
}

// A press whose top-level window is the stop form is not written; its release is dropped later
// through state.button_ignored.
bool in_stop_form(RecorderWorld& world, Point p) {
  WindowHandle window = world.window_at(p);
  return window != k_no_window && world.own_window(world.top_level_of(window)) == OwnWindow::stop_form;
}

// In an ACW(0,...) line an unchanged size is written as 0: a width still 640 gives "0", while 800
// after 640 gives "800".
std::u16string size_text(std::int32_t now, std::int32_t last) { return now == last ? u"0" : decimal(now); }

// Step 4: the ACW (and MOUSEORG) lines for [window].
void place(RecorderWorld& world, RecorderState& state, WindowHandle window) {
  std::u16string title = target_title(world, window);
  if (title == k_no_target_title) return;
  Rect rect;
  if (!world.rectangle(window, rect)) return;
  if (rect.left < -k_far_edge || rect.left > k_far_edge) return;
  // The same window is written again only when its rectangle changed since the last placement.
  bool is_new = window != state.last_window;
  if (!is_new && rect == state.last_rect) return;
  std::u16string part = title_part(title, world.class_name(window), state.settings.not_class_rec);
  bool resized = rect.width() != state.last_rect.width() || rect.height() != state.last_rect.height();
  // GETID names the window when it is new, or when it was resized after an action; otherwise
  // ACW(0, refers to the window placed last.
  std::u16string head = (is_new || (state.action_since_placement && resized)) ? u"ACW(GETID(" + part + u")," : u"ACW(0,";
  std::u16string width = is_new ? decimal(rect.width()) : size_text(rect.width(), state.last_rect.width());
  std::u16string height = is_new ? decimal(rect.height()) : size_text(rect.height(), state.last_rect.height());
  state.lines.push_back(head + decimal(rect.left) + u"," + decimal(rect.top) + u"," + width + u"," + height + u",0)");
  // Only a newly placed window becomes the MouseOrg reference, with its rectangle kept for
  // position_text.
  if (is_new && state.settings.mouse_org) {
    state.lines.push_back(u"MOUSEORG(GETID(" + part + u"))");
    state.relative_window = window;
    state.relative_rect = rect;
  }
  state.last_window = window;
  state.last_rect = rect;
  // Clearing the flag means a later resize is named with GETID only after another action.
  state.action_since_placement = false;
}

// The last window placed, where it settled: a move or a resize that ends
// after its last event would otherwise be lost when another window comes
// to the front or the recording stops.
void settle_last_window(RecorderWorld& world, RecorderState& state) {
  if (state.last_window != k_no_window && world.exists(state.last_window)) place(world, state, state.last_window);
}

// The placement of the foreground window, after the last one's.
void place_window(RecorderWorld& world, RecorderState& state) {
  WindowHandle window = world.foreground_window();
  // The previous window is settled first, so its final placement is written before the new
  // window's.
  if (window != state.last_window) settle_last_window(world, state);
  place(world, state, window);
}

// Step 5: the position as written; relative to the MouseOrg window while
// there is one.
std::u16string position_text(RecorderWorld& world, RecorderState& state, Point p) {
  std::int64_t x = p.x, y = p.y;
  // The rectangle is refreshed while the window exists. For example, point (500,300) in a window
  // at left 100, top 50 is written as "400,250". If no left edge is known, MOUSEORG(0) is written
  // and later positions are absolute.
  if (state.settings.mouse_org && state.relative_window != k_no_window) {
    Rect rect;
    if (world.exists(state.relative_window) && world.rectangle(state.relative_window, rect)) state.relative_rect = rect;
    if (state.relative_rect.left != k_no_coordinate) {
      x -= state.relative_rect.left;
      y -= state.relative_rect.top;
    } else {
      state.lines.push_back(u"MOUSEORG(0)");
      state.relative_window = k_no_window;
    }
  }
  return decimal(x) + u"," + decimal(y);
}

// action marks key presses and written button presses, which place the foreground window before
// their line; written false means the event gives no line.
struct EventLine {
  bool action = false;
  bool written = true;
  Point position;
};

// Key events use the cursor position, and key releases are written but are not actions. A release
// whose press was ignored is dropped and clears the flag. Mouse messages other than moves, presses
// and releases are not written.
EventLine classify(RecorderWorld& world, RecorderState& state, const EventRecord& record) {
  EventLine event;
  if (record.kind == EventKind::key) {
    event.position = world.cursor_position();
    event.action = !record.key_released();
    return event;
  }
  event.position = record.point;
  if (std::optional<Button> button = pressed_button(record.code)) {
    if (in_stop_form(world, record.point)) {
      state.button_ignored[button->index] = true;
      event.written = false;
    } else {
      event.action = true;
    }
  } else if (std::optional<Button> button = released_button(record.code)) {
    if (state.button_ignored[button->index]) {
      state.button_ignored[button->index] = false;
      event.written = false;
    }
  } else if (record.code != k_mouse_move) {
    event.written = false;
  }
  return event;
}

// key_down tracks pressed keys by table code. A release writes UP only after a press seen in the
// table, otherwise CLICK. Codes outside the table always give DOWN or CLICK.
std::u16string key_line(RecorderState& state, const EventRecord& record) {
  std::int64_t code = key_table_code(record.code, record.key_extended());
  bool in_table = code >= 0 && code < static_cast<std::int64_t>(state.key_down.size());
  std::u16string how;
  if (record.key_released()) {
    how = (in_table && state.key_down[code]) ? u",UP," : u",CLICK,";
    if (in_table) state.key_down[code] = false;
  } else {
    how = u",DOWN,";
    if (in_table) state.key_down[code] = true;
  }
  return u"KBD(" + key_name(record.code, record.key_extended()) + how + decimal(record.time) + u")";
}

std::u16string mouse_line(RecorderWorld& world, RecorderState& state, const EventRecord& record) {
  std::u16string time = decimal(record.time) + u")";
  if (record.code == k_mouse_move) return u"MMV(" + position_text(world, state, record.point) + u"," + time;
  if (std::optional<Button> button = pressed_button(record.code)) {
    state.button_down[button->index] = true;
    return u"BTN(" + std::u16string(button->name) + u",DOWN," + position_text(world, state, record.point) + u"," + time;
  }
  // classify lets through only moves, presses and releases, so a line reaching this point is a
  // release. A release without a recorded press is written as CLICK.
  std::optional<Button> button = released_button(record.code);
  std::u16string how = state.button_down[button->index] ? u",UP," : u",CLICK,";
  state.button_down[button->index] = false;
  return u"BTN(" + std::u16string(button->name) + how + position_text(world, state, record.point) + u"," + time;
}

}  // namespace

void finish_low_level(RecorderWorld& world, RecorderState& state) {
  // Nothing was placed before recording started, so only a started recording is settled.
  if (state.started) settle_last_window(world, state);
  clean_up_low_level(state.lines, state.settings, world.virtual_desktop());
}

void convert_low_level(RecorderWorld& world, RecorderState& state, const EventRecord& record) {
  if (record.kind != EventKind::key && record.kind != EventKind::mouse) return;
  EventLine event = classify(world, state, record);
  if (!event.written) return;
  // Recording starts at the first action, or at a move written after 100 ms outside the launcher
  // bar. A move at 50 ms is dropped, while one at 150 ms outside the bar starts the recording.
  if (!state.started) {
    bool paused_outside_bar =
        record.time > k_start_pause_ms && !world.launcher_bar_rectangle().contains(event.position);
    if (!event.action && !paused_outside_bar) return;
    state.started = true;
  }
  if (event.action) {
    state.action_since_placement = true;
    place_window(world, state);
  }
  std::u16string line = record.kind == EventKind::key ? key_line(state, record) : mouse_line(world, state, record);
  state.lines.push_back(line);
  // Non-actions are placed after their line, which catches a window moved or resized by a drag.
  if (!event.action) place_window(world, state);
}

}  // namespace vesk::recorder

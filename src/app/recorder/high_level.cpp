// The high level: event records to GETID, CLKITEM, SENDSTR, CTRLWIN and
// PostMessageA lines.
#include "app/recorder/high_level.h"

#include <algorithm>
#include <optional>

#include "app/recorder/click_kinds.h"
#include "app/recorder/script_text.h"
#include "app/recorder/window_rules.h"
#include "support/messages.h"
#include "support/text.h"

namespace vesk::recorder {
namespace {

constexpr std::size_t k_long_text = 255;

// The accessible names of the title-bar buttons, and what a click on them
// does to the window.
struct TitleButton {
  std::u16string_view japanese;
  std::u16string_view english;
  std::u16string_view state;
};
constexpr TitleButton k_title_buttons[] = {
    {u"最小化", u"MINIMIZE", u"MIN"},
    {u"最大化", u"MAXIMIZE", u"MAX"},
    {u"閉じる", u"CLOSE", u"CLOSE"},
    {u"元のサイズに戻す", u"RESTORE", u"NORMAL"},
};

std::optional<std::u16string_view> system_command_state(std::int64_t command) {
  switch (command) {
    case k_sc_minimize: return u"MIN";
    case k_sc_maximize: return u"MAX";
    case k_sc_close: return u"CLOSE";
    case k_sc_restore: return u"NORMAL";
    default: return std::nullopt;
  }
}

std::optional<std::u16string_view> title_button_state(WindowPart part, const AccessibleInfo& accessible) {
  if (part == WindowPart::min_button) return u"MIN";
  if (part == WindowPart::close_button) return u"CLOSE";
  // The middle button maximises or restores: only its name tells which; the
  // system command that follows the click tells it too.
  if (!accessible.found) return std::nullopt;
  std::u16string upper = ascii_upper(accessible.name);
  for (const TitleButton& button : k_title_buttons)
    if (upper == button.english || accessible.name == button.japanese) return button.state;
  return std::nullopt;
}

bool is_list_view_class(std::u16string_view class_name) {
  return ascii_upper(class_name).find(u"SYSLISTVIEW32") != std::u16string::npos;
}

// Any line other than a menu's own ends the stretch of menu lines.
void write_line(RecorderState& state, std::u16string line) {
  state.lines.push_back(std::move(line));
  state.menu_lines_from.reset();
}

void write_menu_line(RecorderState& state, std::u16string line) {
  if (!state.menu_lines_from) state.menu_lines_from = state.lines.size();
  state.lines.push_back(std::move(line));
}

std::u16string getid_line(RecorderWorld& world, WindowHandle top, WindowHandle child) {
  std::u16string line = u"id = GETID(" + quoted_title(world.title(top)) + u", " +
                        quoted_title(recorded_class(world.class_name(top))) + u", -1";
  if (child != k_no_window) line += u", " + quoted_title(world.title(child));
  return line + u")";
}

// Makes [top] (and its MDI [child]) the window the lines' "id" is.
void switch_target(RecorderWorld& world, RecorderState& state, WindowHandle top, WindowHandle child) {
  if (top == state.target && child == state.target_child) return;
  state.target = top;
  state.target_child = child;
  write_line(state, getid_line(world, top, child));
  WindowHandle window = child != k_no_window ? child : top;
  bool seen = std::find(state.seen_windows.begin(), state.seen_windows.end(), window) != state.seen_windows.end();
  if (!seen) state.seen_windows.push_back(window);
  if (!seen && !is_list_view_class(world.class_name(top))) write_line(state, u"SLEEP(1)");
}

// Windows that take a GETID line: not ours, not menus, visible.
bool can_be_target(RecorderWorld& world, WindowHandle top) {
  if (top == k_no_window || !world.exists(top)) return false;
  if (world.own_window(top) != OwnWindow::none) return false;
  return !is_menu_or_popup(world, top);
}

// What was typed into the edit that had the focus, read back from it.
void write_typed_text(RecorderWorld& world, RecorderState& state) {
  FocusedEdit typed = state.typed;
  bool writes = state.typed_writes;
  state.typed = FocusedEdit{};
  state.typed_writes = false;
  if (typed.handle == k_no_window || state.target == k_no_window || !world.exists(typed.handle)) return;
  std::u16string text = world.edit_text(typed.handle);
  if (text == state.typed_before && !writes) return;
  std::u16string line = u"SENDSTR(id, " + text_literal(text) + u", " + decimal(typed.number) +
                        (typed.multi_line ? u", True, True)" : u", True)");
  if (text.size() > k_long_text) line += message(MessageId::RecorderLongText);
  write_line(state, line);
}

// Keys that move the caret or the focus, or only modify others: typed
// alone they leave an edit's text as it was.
bool key_leaves_text(std::int64_t key) {
  switch (key) {
    case 9:                                           // Tab
    case 16: case 17: case 18: case 20:               // SHIFT, CTRL, ALT, CAPS LOCK
    case 27:                                          // Escape
    case 33: case 34: case 35: case 36:               // page up and down, end, home
    case 37: case 38: case 39: case 40:               // the arrows
    case 91: case 92: case 93:                        // the Windows and menu keys
    case 144: case 145:                               // NUM LOCK, SCROLL LOCK
    case 160: case 161: case 162: case 163: case 164: case 165:  // left and right modifiers
      return true;
    default: return false;
  }
}

void on_key(RecorderWorld& world, RecorderState& state, const EventRecord& record) {
  FocusedEdit focused = world.focused_edit();
  if (focused.handle != state.typed.handle) write_typed_text(world, state);
  WindowHandle foreground = world.foreground_window();
  if (can_be_target(world, foreground) && foreground != state.target)
    switch_target(world, state, foreground, k_no_window);
  if (focused.handle != k_no_window && focused.handle != state.typed.handle) {
    state.typed = focused;
    state.typed_before = world.edit_text(focused.handle);
  }
  if (focused.handle != k_no_window && !record.key_released() && !key_leaves_text(record.code))
    state.typed_writes = true;
}

void write_window_state(RecorderState& state, std::u16string_view how) {
  std::u16string line = u"CTRLWIN(id, " + std::u16string(how) + u")";
  // A click on a title-bar button is followed by its system command.
  if (!state.lines.empty() && state.lines.back() == line) return;
  write_line(state, line);
}

ClickButton click_button(std::int64_t message) {
  if (message == k_right_down) return ClickButton::right;
  if (message == k_left_double) return ClickButton::double_left;
  return ClickButton::left;
}

void on_press(RecorderWorld& world, RecorderState& state, const EventRecord& record) {
  WindowHandle window = world.window_at(record.point);
  WindowHandle top = world.top_level_of(window);
  if (top == k_no_window) return;
  if (ascii_upper(world.class_name(top)) == u"MOZILLADROPSHADOWWINDOWCLASS") return;
  write_typed_text(world, state);
  if (world.own_window(top) != OwnWindow::none) return;
  bool menu_window = is_menu_or_popup(world, top);
  if (!menu_window)
    switch_target(world, state, top, world.mdi_child_at(top, record.point));
  else if (state.target == k_no_window && can_be_target(world, world.foreground_window()))
    // A menu opened before the recording: it belongs to the foreground window.
    switch_target(world, state, world.foreground_window(), k_no_window);
  if (state.target == k_no_window) return;

  WindowPart part = menu_window ? WindowPart::client : world.part_at(top, record.point);
  if (part == WindowPart::caption || part == WindowPart::border) {
    state.dragged = top;
    world.rectangle(top, state.dragged_from);
    return;
  }
  if (part == WindowPart::system_menu) return;
  AccessibleInfo accessible = world.accessible_at(record.point);
  if (!menu_window && part != WindowPart::client && part != WindowPart::menu_bar) {
    if (std::optional<std::u16string_view> how = title_button_state(part, accessible))
      write_window_state(state, *how);
    return;
  }
  ClickTarget target{accessible, world.control_at(record.point), world.class_name(top), click_button(record.code)};
  // A menu-bar item the accessible object does not name is to be mended
  // by hand, unless the menu command it leads to replaces it.
  if (part == WindowPart::menu_bar && (!accessible.found || accessible.role != k_role_menu_item)) {
    target.accessible = AccessibleInfo{true, u"", k_role_menu_item, 0};
    target.control = ControlInfo{};
  }
  std::optional<ClickLine> line = click_line(target);
  if (!line) return;
  if (line->menu || is_menu(world, top)) {
    write_menu_line(state, line->text);
    return;
  }
  // A double click follows the click of its first press: it stands for both.
  if (record.code == k_left_double && !state.lines.empty()) {
    target.button = ClickButton::left;
    std::optional<ClickLine> single = click_line(target);
    if (single && state.lines.back() == single->text) state.lines.pop_back();
  }
  write_line(state, line->text);
}

// A window moved or resized by its title bar or border.
void on_release(RecorderWorld& world, RecorderState& state) {
  WindowHandle dragged = state.dragged;
  state.dragged = k_no_window;
  Rect now;
  if (dragged == k_no_window || dragged != state.target || !world.rectangle(dragged, now)) return;
  if (now == state.dragged_from) return;
  write_line(state, u"ACW(id, " + decimal(now.left) + u", " + decimal(now.top) + u", " + decimal(now.width()) +
                        u", " + decimal(now.height()) + u")");
}

void on_system_command(RecorderWorld& world, RecorderState& state, const EventRecord& record) {
  std::optional<std::u16string_view> how = system_command_state(record.code);
  if (!how) return;
  WindowHandle top = record.window != k_no_window ? world.top_level_of(record.window) : world.foreground_window();
  if (!can_be_target(world, top)) return;
  write_typed_text(world, state);
  if (top != state.target) switch_target(world, state, top, k_no_window);
  write_window_state(state, *how);
}

// A menu command: posted to the window instead of the clicks through its
// menu, which replay could not repeat where menus cannot be read.
void write_command(RecorderState& state) {
  std::int64_t command = *state.pending_command;
  state.pending_command.reset();
  if (state.target == k_no_window) return;
  std::u16string post = u"PostMessageA(IDTOHND(id), WM_COMMAND, " + decimal(command) + u", 0)";
  if (state.settings.rec_level >= 2) {
    write_line(state, u"// " + post);
    return;
  }
  if (state.menu_lines_from && *state.menu_lines_from <= state.lines.size())
    state.lines.resize(*state.menu_lines_from);
  while (!state.lines.empty() && starts_with(state.lines.back(), u"SLEEP(")) state.lines.pop_back();
  write_line(state, post);
}

}  // namespace

void convert_high_level(RecorderWorld& world, RecorderState& state, const EventRecord& record) {
  switch (record.kind) {
    case EventKind::key: on_key(world, state, record); break;
    case EventKind::mouse:
      if (record.code == k_left_down || record.code == k_right_down || record.code == k_left_double)
        on_press(world, state, record);
      else if (record.code == k_left_up)
        on_release(world, state);
      break;
    case EventKind::system_command: on_system_command(world, state, record); break;
    case EventKind::command: state.pending_command = record.code; break;
  }
  if (state.pending_command) write_command(state);
}

void finish_high_level(RecorderWorld& world, RecorderState& state) {
  write_typed_text(world, state);
  clean_up_high_level(state.lines);
}

void clean_up_high_level(std::vector<std::u16string>& lines) {
  auto squeezed = [](std::u16string_view line) {
    std::u16string out;
    for (char16_t c : line)
      if (c != u' ' && c != u'\t') out += ascii_upper(c);
    return out;
  };
  std::u16string own_button =
      u"CLKITEM(ID," + squeezed(quoted_title(message(MessageId::StopRecordingCaption))) + u",CLK_TOOLBAR)";
  while (!lines.empty()) {
    std::u16string last = squeezed(lines.back());
    if (last == own_button || last == u"ID=GETID(\"\",\"SHELL_TRAYWND\",-1)" || starts_with(last, u"SLEEP("))
      lines.pop_back();
    else
      break;
  }
  bool posts = std::any_of(lines.begin(), lines.end(), [](const std::u16string& line) {
    return starts_with(line, u"PostMessageA(") || starts_with(line, u"// PostMessageA(");
  });
  if (posts)
    lines.insert(lines.begin(), {u"DEF_DLL PostMessageA(Hwnd,Long,Long,Dword):Bool:user32", u"WM_COMMAND = $111"});
}

}  // namespace vesk::recorder

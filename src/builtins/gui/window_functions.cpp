// GETID, GETALLWIN, IDTOHND and HNDTOID: windows by title and class, as
// small integers.
#include <chrono>

#include "builtins/core/builtin_context.h"
#include "builtins/gui/window_search.h"
#include "builtins/gui/window_table.h"
#include "engine/runtime/waiting.h"
#include "support/text.h"

namespace vesk {
namespace {

using gui::WindowState;

// Sleeps [ms] and then lets short_pump run [rounds] times, so that every wait below still pumps
// the interpreter's messages between tries.
void sleep_and_pump(Interpreter& interpreter, unsigned ms, int rounds) {
  Sleep(ms);
  short_pump(interpreter, rounds);
}

// The window that a special name stands for; [special] false when the
// title is no special name.
HWND special_window(BuiltinContext& ctx, std::u16string_view title, bool& special) {
  // Set first so that every early return reports a special name; only the fall-through at the end
  // clears it.
  special = true;
  if (title == u"GET_ACTIVE_WIN") return GetForegroundWindow();
  POINT cursor{};
  // GET_FROMPOINT_WIN answers the top-level window under the cursor and __GET_FROMPOINT_OBJ__ the
  // window directly under it; when GetCursorPos fails both give null, which id_of turns into -1.
  if (title == u"GET_FROMPOINT_WIN") return GetCursorPos(&cursor) ? gui::top_level_at(cursor) : nullptr;
  if (title == u"__GET_FROMPOINT_OBJ__") return GetCursorPos(&cursor) ? WindowFromPoint(cursor) : nullptr;
  // The host's own windows: none until the host registers them.
  if (title == u"__GET_LOGPRINT_WIN__" || title == u"__GET_STOPFORM_WIN__" || title == u"__GET_THISVESK_WIN__" ||
      title == u"__GET_FUKIDASI_WIN__" || title == u"__GET_FORM_WIN__" || title == u"__GET_SCHEDULE_WIN__")
    return gui::host_window(ctx.interpreter, title, ctx.frame.slot);
  special = false;
  return nullptr;
}

// The fallback search, which may shorten the title for the tries left.
HWND fallback_search(BuiltinContext& ctx, std::u16string& title, std::u16string_view klass, bool browser) {
  // For a title holding this marker, everything up to its last backslash is cut off, so
  // "C:\A\B.TXT" followed by the marker becomes "B.TXT" followed by the marker. The title is
  // changed in place, so later tries in get_id search the shortened title.
  if (title.find(u"- 秀丸") != std::u16string::npos) {
    size_t slash;
    while ((slash = title.find(u'\\')) != std::u16string::npos) title.erase(0, slash + 1);
    return gui::find_top_window(ctx.interpreter, title, klass);
  }
  // The browser names are only tried for class IEFRAME inside a statement starting with
  // "ACW(GETID", and then the bare name is searched.
  if (!browser) return nullptr;
  for (std::u16string_view name : {u"MICROSOFT INTERNET EXPLORER", u"WINDOWS INTERNET EXPLORER"})
    if (title.find(name) != std::u16string::npos) return gui::find_top_window(ctx.interpreter, name, klass);
  return nullptr;
}

bool thread_told_to_end(BuiltinContext& ctx) {
  // Only thread slots above 0 are asked; the main script in slot 0 always answers false.
  return ctx.frame.slot > 0 && ctx.interpreter.thread_state(ctx.frame.slot) == 2;
}

}  // namespace

namespace gui {

int32_t get_id(BuiltinContext& ctx, std::u16string title, std::u16string_view klass, double seconds,
               std::u16string_view caption) {
  using clock = std::chrono::steady_clock;
  Interpreter& interpreter = ctx.interpreter;
  WindowState& state = gui::window_state(interpreter);
  gui::ThreadGuiRecord& record = state.record(ctx.frame.slot);
  // An empty title is replaced by the marker before it is recorded, so ACW with ID 0 searches the
  // marker again.
  if (title.empty()) title = gui::k_no_title_marker;
  record.last_getid_title = title;

  // A positive wait too short for a millisecond becomes 1 ms, so it never falls into the default
  // policy: 0.0004 gives 0, raised to 1. A negative wait searches without limit.
  int64_t wait_ms = static_cast<int64_t>(seconds * 1000);
  if (seconds > 0 && wait_ms == 0) wait_ms = 1;
  bool unlimited = seconds < 0;

  const std::vector<std::u16string>& code = interpreter.program().code;
  int32_t at = ctx.frame.statement();
  bool browser = klass == u"IEFRAME" && at >= 0 && at < static_cast<int32_t>(code.size()) &&
                 starts_with(code[at], u"ACW(GETID");

  bool special = false;
  // Special names are answered at once, without any waiting or visibility checks.
  if (HWND w = special_window(ctx, title, special); special) return state.id_of(w);

  int64_t minimum_tries = 10;
  int64_t minimum_ms = 0;
  bool input_action = false;
  if (unlimited) {
    minimum_tries = 10;
  } else if (wait_ms == 0) {
    minimum_ms = 100;
    // The long default wait applies only when the title differs from the last one waited for: 20
    // tries and 800 ms, or 40 tries and 8000 ms after an input action. Repeating a title keeps 10
    // tries and 100 ms.
    if (title != record.last_waited_title) {
      record.last_waited_title = title;
      input_action = state.input_action_pending;
      minimum_tries = input_action ? 40 : 20;
      minimum_ms = input_action ? 8000 : 800;
      // Only the main script clears the flag; threads read it and leave it set.
      if (input_action && ctx.frame.slot == 0) state.input_action_pending = false;
    }
  } else {
    minimum_tries = 1;
    minimum_ms = wait_ms;
  }

  HWND found = nullptr;
  int64_t tries = 0;
  const clock::time_point start = clock::now();
  for (;;) {
    // Both the minimum tries and the minimum time must be used up; an unlimited search never
    // leaves here.
    if (!unlimited && tries >= minimum_tries &&
        clock::now() - start >= std::chrono::milliseconds(minimum_ms))
      break;
    if (interpreter.stop_requested() || thread_told_to_end(ctx)) return -1;
    found = gui::find_top_window(interpreter, title, klass);
    if (found && !caption.empty()) found = gui::find_child_by_caption(interpreter, found, caption);
    // A single try with a wait of at most 10 ms searches once without sleeping: a wait of 0.005
    // gives 1 try and 5 ms.
    if (found || (minimum_tries == 1 && minimum_ms <= 10 && !unlimited)) break;
    sleep_and_pump(interpreter, 10, 10);
    sleep_and_pump(interpreter, 10, 10);
    ++tries;
    // Every 100th try, after about 2 s of sleeps, the fallback may find the window or shorten the
    // title.
    if (tries % 100 == 0 && (found = fallback_search(ctx, title, klass, browser))) break;
    // The counter wraps to 1, not 0, so a long unlimited search still counts as having waited
    // below.
    if (unlimited && tries > 99999) tries = 1;
  }
  if (!found) found = fallback_search(ctx, title, klass, browser);
  if (!found) return -1;

  if (unlimited) sleep_and_pump(interpreter, 20, 1);
  // A window that appeared while waiting gets up to 41 rounds of about 20 ms to become visible,
  // then time to go idle.
  if (tries > 0 && !IsWindowVisible(found))
    for (int round = 0; round < 41 && !IsWindowVisible(found) && !interpreter.stop_requested(); ++round)
      sleep_and_pump(interpreter, 20, 1);
  if (tries > 0 || state.input_action_pending) {
    sleep_and_pump(interpreter, 20, 1);
    gui::wait_window_idle(interpreter, found);
  }
  if (unlimited || wait_ms > 10)
    sleep_and_pump(interpreter, 2, 4);
  else
    short_pump(interpreter, 2);
  return state.id_of(found);
}

}  // namespace gui

// GETID(title, class, wait, child caption)
Value builtin_getid(BuiltinContext& ctx) {
  // A Null first argument counts as an empty title, which becomes the marker.
  bool null_title = ctx.given(0) && ctx.value(0).type() == VarType::Null;
  std::u16string title = null_title ? std::u16string() : gui::system_upper(ctx.text(0));
  std::u16string klass = gui::system_upper(ctx.given(1) ? ctx.text(1) : std::u16string());
  std::u16string caption = gui::system_upper(ctx.given(3) ? ctx.text(3) : std::u16string());
  return Value::i4(gui::get_id(ctx, std::move(title), klass, ctx.given(2) ? ctx.number(2) : 0, caption));
}

// GETALLWIN(id): the windows into ALL_WIN_ID, the children of [id] when it
// names a window, else the top-level windows.
Value builtin_getallwin(BuiltinContext& ctx) {
  static const std::u16string k_array = u"ALL_WIN_ID";
  WindowState& state = gui::window_state(ctx.interpreter);
  VariableStore& store = ctx.interpreter.store();
  store.reset_array(ctx.frame, k_array);
  // With no_foreground, ID 0 gives no parent instead of the foreground window, so the top-level
  // windows are listed.
  HWND parent = state.window_of(static_cast<int32_t>(ctx.integer(0)), true);
  std::vector<gui::Candidate> candidates = gui::collect_candidates(ctx.interpreter, parent);
  for (const gui::Candidate& c : candidates) store.append_array(ctx.frame, k_array, Value::i4(state.id_of(c.window)));
  return Value::i4(static_cast<int32_t>(candidates.size()));
}

// IDTOHND(id): the window handle as a number, 0 when none.
Value builtin_idtohnd(BuiltinContext& ctx) {
  HWND window = gui::window_state(ctx.interpreter).window_of(static_cast<int32_t>(ctx.integer(0)));
  return Value::i4(static_cast<int32_t>(reinterpret_cast<intptr_t>(window)));
}

// HNDTOID(handle): the window's ID, -1 when the value is no window.
Value builtin_hndtoid(BuiltinContext& ctx) {
  // A value that IsWindow refuses answers -1 without adding anything to the ID table.
  HWND window = reinterpret_cast<HWND>(static_cast<intptr_t>(ctx.integer(0)));
  if (!window || !IsWindow(window)) return Value::i4(-1);
  return Value::i4(gui::window_state(ctx.interpreter).id_of(window));
}

}  // namespace vesk

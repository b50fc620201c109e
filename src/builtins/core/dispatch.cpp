// The built-in dispatch: the name table, the preparation of the argument
// set, the numeric group's arguments, the exception guard and the timing of
// calls on the main thread.
#include "builtins/core/dispatch.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <unordered_map>
#include <utility>

#include "builtins/core/builtin_context.h"
#include "builtins/core/dll_caller.h"
#include "engine/runtime/thread_run.h"
#include "engine/values/conversion.h"
#include "engine/values/numeric_text.h"
#include "platform/platform.h"
#include "support/messages.h"
#include "support/text.h"
#include "support/utf.h"
#include "support/whole_number.h"

#ifdef _WIN32
#include "builtins/com/com_bridge.h"
#endif

namespace vesk {
namespace {

// Argument positions of the table: the first three, and every later one.
constexpr uint8_t P0 = 0, P1 = 1, P2 = 2, P3 = 4, P4 = 8;

using BuiltinFunction = Value (*)(BuiltinContext&);

struct BuiltinInfo {
  const char16_t* name;
  int minimum;
  int maximum;
  uint8_t raw;
  uint8_t text;
  BuiltinFunction function;
};

constexpr BuiltinInfo k_builtins[] = {
#define B(id, name, minimum, maximum, raw, text, entry) {u## #name, minimum, maximum, raw, text, builtin_##entry},
#include "builtins/core/builtin_table.def"
#undef B
};
constexpr int32_t k_builtin_count = static_cast<int32_t>(std::size(k_builtins));
static_assert(k_builtin_count == 133);

enum : int32_t { k_id_mmv = 18, k_id_btn = 19, k_id_acw = 21, k_id_clkitem = 23, k_id_sckey = 25, k_id_vartype = 109 };

// The built-ins that shorten their waits by the gap before their call
// (builtin_call_gap_ms): only their start is timed.
bool reads_gap(int32_t id) { return id == k_id_mmv || id == k_id_btn || id == k_id_acw; }

bool in_numeric_group(int32_t id) { return (id >= 0 && id <= 11) || (id >= 88 && id <= 91); }

uint8_t position_bit(int k) { return k == 0 ? P1 : k == 1 ? P2 : k == 2 ? P3 : P4; }

const std::unordered_map<std::u16string_view, int32_t>& name_list() {
  static const std::unordered_map<std::u16string_view, int32_t> names = [] {
    std::unordered_map<std::u16string_view, int32_t> m;
    for (int32_t i = 0; i < k_builtin_count; ++i) m.emplace(k_builtins[i].name, i);
    return m;
  }();
  return names;
}

std::atomic<int32_t> g_gap_ms{0};
std::atomic<int64_t> g_last_end_ms{-1};

// OPTIMIZATION: the system's tick count, which is read without a trip to
// the kernel: every built-in call on the main thread reads it twice.
int64_t now_ms() { return static_cast<int64_t>(platform::milliseconds_now()); }

void record_gap() {
  int64_t last = g_last_end_ms.load();
  int64_t gap = last < 0 ? 0 : now_ms() - last;
  g_gap_ms = static_cast<int32_t>(std::clamp<int64_t>(gap, 0, 999));
}



// Whether [v] is a whole number that fits 32 bits, in [whole]: its text
// reads back as a number at every position.
bool whole_argument(const Value& v, int32_t& whole) {
  return v.is(VarType::R8) && truncate_to_int32(v.as_r8(), whole) && whole == v.as_r8();
}

// Takes [v], the value of evaluated position [k], into [arg]; false when
// the call must end (the error is reported).
bool take_position(BuiltinContext& ctx, const BuiltinInfo& info, int k, Value&& v, PreparedArgument& arg) {
  if (ctx.id == k_id_vartype && k == 0) {
    arg.value = std::move(v);
    return true;
  }
  // OPTIMIZATION: a whole number's number fields are taken from it, not
  // from reading its text again, and its text is made when asked for.
  int32_t whole = 0;
  if (whole_argument(v, whole)) {
    arg.set_whole_number(whole);
    if (k < 2) arg.value = std::move(v);
    return true;
  }
  if (!v.is_string()) {
    arg.set_text(Value::string(argument_text(v)));
    if (k < 2) arg.value = std::move(v);
  } else if (k < 2) {
    arg.set_text(v);
    arg.value = std::move(v);
  } else {
    arg.set_text(std::move(v));
  }
  // OPTIMIZATION: a text position reads its number only when asked.
  arg.read_number_fields_later();
  if ((info.text & position_bit(k)) || arg.numeric()) return true;
  if (ctx.id == k_id_clkitem && k == 2 && arg.text().empty()) return true;
  ctx.fail(message(MessageId::DefinitionWrong, arg.text()));
  return false;
}

// Prepares position [k], its value evaluated here or [handed] by the
// caller; false when the call must end (the error is reported).
bool prepare_position(BuiltinContext& ctx, const BuiltinInfo& info, int k, PreparedArgument& arg, Value* handed) {
  const std::u16string& source = ctx.site.arguments[k];
  if (info.raw & position_bit(k)) {
    arg.set_source_text(&source);
    return true;
  }
  if (handed) return take_position(ctx, info, k, std::move(*handed), arg);
  std::optional<Value> v;
  if (ctx.id == k_id_sckey && k >= 1 && source.size() == 1) {
    // A bare key letter names its key constant.
    v = evaluate_text(ctx, u"VK_" + source);
  } else {
    Completion r = ctx.interpreter.evaluate_in(ctx.site.argument(k), ctx.frame);
    if (!r.failed() && !ctx.frame.error) v = std::move(r.value);
  }
  if (!v) return false;
  return take_position(ctx, info, k, std::move(*v), arg);
}

// Each position is prepared in turn, the stop looked at before each; with
// [handed] values the caller's code evaluated them, and looked at the stop
// and each checked value before the next one.
bool prepare_arguments(BuiltinContext& ctx, const BuiltinInfo& info, PreparedArguments& args,
                       const HandedArguments* handed) {
  if (handed && !handed->complete) return false;
  int given = static_cast<int>(ctx.site.arguments.size());
  int prepared = std::min(given, k_max_builtin_arguments);
  for (int k = 0; k < prepared; ++k) {
    if (!handed && (ctx.interpreter.stop_pending() || ctx.interpreter.stopped())) return false;
    if (!prepare_position(ctx, info, k, args.add(), handed ? handed->values + k : nullptr)) return false;
  }
  if (given > info.maximum || given > k_max_builtin_arguments) {
    ctx.fail(message(MessageId::TooManyArguments));
    return false;
  }
  if (given < info.minimum) {
    ctx.fail(message(MessageId::TooFewArguments, info.name));
    return false;
  }
  return true;
}

// The number that the numeric group takes from argument [k]; nothing when
// it is none (reported).
std::optional<double> numeric_argument(BuiltinContext& ctx, int k, const Value& v) {
  Converted<double> d = v.is_array() ? Converted<double>(ConversionError::TypeMismatch) : to_double(v);
  if (!d.ok()) {
    ctx.fail(message(MessageId::IsNonNumeric, ctx.site.arguments[k]));
    return std::nullopt;
  }
  return *d;
}

// The numeric group evaluates up to three arguments to doubles (or takes
// them [handed]); later ones are ignored.
Value call_numeric(BuiltinContext& ctx, const HandedArguments* handed = nullptr) {
  std::array<double, 3> numbers{0, 0, 0};
  int given = std::min<int>(static_cast<int>(ctx.site.arguments.size()), 3);
  if (handed && !handed->complete) {
    ctx.failed = true;
    return failed_result();
  }
  for (int k = 0; k < given; ++k) {
    Value v;
    if (handed) {
      v = std::move(handed->values[k]);
    } else {
      Completion r = ctx.interpreter.evaluate_in(ctx.site.argument(k), ctx.frame);
      if (r.failed() || ctx.frame.error) {
        ctx.failed = true;
        return failed_result();
      }
      v = std::move(r.value);
    }
    std::optional<double> d = numeric_argument(ctx, k, v);
    if (!d) return failed_result();
    numbers[k] = *d;
  }
  return run_numeric_group(ctx, numbers, given);
}

// The failure of an exception: running out of memory or making too long a
// text says so; any other is [code] ("SyntaxError-20" while the arguments
// are prepared, "SyntaxError-21" inside the function).
Value failed_by_exception(BuiltinContext& ctx, const char16_t* code) {
  try {
    throw;
  } catch (const std::exception& e) {
    std::optional<std::u16string> exhausted = exhaustion_message(e);
    return ctx.fail(exhausted ? std::move(*exhausted) : std::u16string(code));
  } catch (...) {
    return ctx.fail(code);
  }
}

// Runs built-in [id] behind the exception guard.
Value guarded_call(BuiltinContext& ctx, const BuiltinInfo& info, const HandedArguments* handed) {
  PreparedArguments& args = const_cast<PreparedArguments&>(ctx.args);
  try {
    // An exception out of a handed argument's evaluation is the one being
    // handled now.
    if (handed && handed->thrown) throw;
    if (!prepare_arguments(ctx, info, args, handed)) {
      ctx.failed = true;
      return failed_result();
    }
  } catch (...) {
    return failed_by_exception(ctx, u"SyntaxError-20");
  }
  try {
    return info.function(ctx);
  } catch (...) {
    return failed_by_exception(ctx, u"SyntaxError-21");
  }
}

// The built-in that [call] names, or -1.
int32_t site_builtin(const CallSite& call) {
  // OPTIMIZATION: the site keeps the ID that its name looks up to.
  int32_t id = call.builtin.load(std::memory_order_relaxed);
  if (id == -2) {
    std::u16string_view name = call.name;
    if (starts_with(name, u"GLOBAL.")) name.remove_prefix(7);
    id = builtin_id(name);
    call.builtin.store(id, std::memory_order_relaxed);
  }
  return id;
}

// Calls built-in [id]: its arguments evaluated here, or [handed].
Completion run_builtin(Interpreter& interpreter, const CallSite& call, CallFrame& frame, int32_t id,
                       const HandedArguments* handed) {
  const BuiltinInfo& info = k_builtins[id];
  PreparedArguments args;
  BuiltinContext ctx(interpreter, frame, call, args, id);
  Value result;
  if (in_numeric_group(id)) {
    try {
      if (handed && handed->thrown) throw;
      result = call_numeric(ctx, handed);
    } catch (...) {
      result = failed_by_exception(ctx, u"SyntaxError-21");
    }
  } else if (info.function == builtin_not_available) {
    std::u16string_view name = call.name;
    if (starts_with(name, u"GLOBAL.")) name.remove_prefix(7);
    result = ctx.fail(message(MessageId::NotAvailableHere, std::u16string(name)));
  } else {
    bool main_thread = frame.slot == 0;
    if (main_thread && reads_gap(id)) record_gap();
    result = guarded_call(ctx, info, handed);
    if (main_thread) g_last_end_ms = now_ms();
  }
  // The families say a failure in their context; it becomes the call's
  // ending here.
  if (ctx.failed) return Completion::error(std::move(result));
  return result;
}

}  // namespace

// The number fields of a text that reads as a number (trimmed, strict
// exponent); zero and not numeric otherwise.
void PreparedArgument::read_number_fields() const {
  m_fields_read = true;
  m_fields = NumberFields{};
  std::optional<double> number = numeric_text_value(text(), NumericTextMode{false, true});
  m_fields.numeric = number.has_value();
  if (!m_fields.numeric) return;
  m_fields.number = *number;
  m_fields.integer = saturate_to_int64(m_fields.number);
}

void PreparedArgument::make_text() const {
  if (m_source) {
    m_text = Value::string(*std::exchange(m_source, nullptr));
    return;
  }
  m_digits_pending = false;
  m_text = Value::string(double_to_text(m_whole));
}

Value BuiltinContext::fail(std::u16string text) {
  failed = true;
  interpreter.report_error(frame, std::move(text));
  return failed_result();
}

std::u16string argument_text(const Value& value) {
  switch (value.type()) {
    case VarType::Bool:
      return u16(std::to_string(value.bool_word()));
    case VarType::Null:
      return std::u16string();
    case VarType::Object:
      return u16(std::to_string(value.is_nothing() ? 0u : value.as_object()->identity()));
    case VarType::Error:
      return u"ERROR";
    default:
      if (value.is_array()) return std::u16string();
      return to_text(value).value_or(std::u16string());
  }
}

std::optional<Value> evaluate_text(BuiltinContext& ctx, std::u16string_view text) {
  std::unique_ptr<CompiledExpression> compiled = compile_expression(text);
  Completion r = ctx.interpreter.evaluate_in(*compiled, ctx.frame);
  if (r.failed() || ctx.frame.error) return std::nullopt;
  return std::move(r.value);
}

int32_t builtin_id(std::u16string_view name) {
  auto it = name_list().find(name);
  return it == name_list().end() ? -1 : it->second;
}

std::optional<Completion> call_builtin(Interpreter& interpreter, const CallSite& call, CallFrame& frame) {
  int32_t id = site_builtin(call);
  if (id < 0) return std::nullopt;
  if (!interpreter.builtin_may_start(frame)) return Completion::error(failed_result());
  return run_builtin(interpreter, call, frame, id, nullptr);
}

namespace {

// The core library as the engine sees it.
class CoreLibrary final : public BuiltinLibrary {
 public:
  std::optional<Completion> call(Interpreter& interpreter, const CallSite& site, CallFrame& frame) override {
    return call_builtin(interpreter, site, frame);
  }
  Completion call_handed(Interpreter& interpreter, const CallSite& site, CallFrame& frame,
                         const HandedArguments& handed) override {
    return run_builtin(interpreter, site, frame, site_builtin(site), &handed);
  }
  // Every built-in but those that evaluate an argument their own way
  // (SCKEY's bare key letter), that say they are not available before
  // their arguments, or whose start is timed before them.
  std::optional<HandedShape> handed_shape(std::u16string_view name, int32_t given) const override {
    int32_t id = builtin_id(name);
    if (id < 0 || id == k_id_sckey || reads_gap(id) || k_builtins[id].function == builtin_not_available)
      return std::nullopt;
    const BuiltinInfo& info = k_builtins[id];
    HandedShape shape;
    if (in_numeric_group(id)) {
      shape.positions = std::min(given, 3);
      shape.checked = (uint64_t{1} << shape.positions) - 1;
      shape.stop_checks = false;
      return shape;
    }
    shape.positions = std::min(given, k_max_builtin_arguments);
    for (int k = 0; k < shape.positions; ++k) {
      uint64_t bit = uint64_t{1} << k;
      if (info.raw & position_bit(k)) shape.raw |= bit;
      else if (!(info.text & position_bit(k)) && !(id == k_id_vartype && k == 0)) shape.checked |= bit;
    }
    return shape;
  }
  bool accept(Interpreter& interpreter, const CallSite& site, CallFrame& frame, int32_t position,
              const Value& value) override {
    int32_t id = site_builtin(site);
    int32_t whole = 0;
    if (whole_argument(value, whole)) return true;  // a number for every position and the numeric group
    PreparedArguments none;
    BuiltinContext ctx(interpreter, frame, site, none, id);
    bool numeric = in_numeric_group(id);
    try {
      if (numeric) return numeric_argument(ctx, position, value).has_value();
      PreparedArgument arg;
      return take_position(ctx, k_builtins[id], position, Value(value), arg);
    } catch (...) {
      failed_by_exception(ctx, numeric ? u"SyntaxError-21" : u"SyntaxError-20");
      return false;
    }
  }
  std::optional<ArgumentBounds> bounds(std::u16string_view name) const override {
    int32_t id = builtin_id(name);
    if (id < 0) return std::nullopt;
    const BuiltinInfo& info = k_builtins[id];
    ArgumentBounds b{info.minimum, info.maximum};
    for (int k = 0; k < 4; ++k)
      if (info.raw & position_bit(k)) b.raw_mask |= static_cast<uint8_t>(1u << k);
    return b;
  }
  bool control_word_changed() const override { return vesk::control_word_changed(); }
};

}  // namespace

void install_core_builtins(Interpreter& interpreter) {
  static CoreLibrary library;
  save_startup_control_word();
  interpreter.set_library(&library);
#ifdef _WIN32
  interpreter.set_object_bridge(&com::bridge());
#endif
  install_dll_caller(interpreter);
}

Value builtin_not_available(BuiltinContext& ctx) { return ctx.fail(message(MessageId::NotAvailableHere, ctx.site.name)); }

Value builtin_numeric(BuiltinContext& ctx) { return call_numeric(ctx); }

void set_byte_string_mark(BuiltinContext& ctx) { thread_run(ctx.frame).byte_string_mark = true; }

int32_t builtin_call_gap_ms() { return g_gap_ms; }

}  // namespace vesk

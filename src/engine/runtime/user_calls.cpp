// The call path (call_path.h): the entry, user function calls with their
// parameter binding and VAR copy-out, plain calls, the frame pools and the
// include call.
#include <optional>

#include "engine/runtime/frame_host.h"
#include "engine/runtime/function_shape.h"
#include "engine/runtime/interpreter.h"
#include "engine/runtime/script_threads.h"
#include "engine/runtime/stack_guard.h"
#include "engine/runtime/thread_run.h"
#include "engine/values/member_chain.h"
#include "engine/values/named_constants.h"
#include "support/messages.h"
#include "support/small_vector.h"
#include "support/text.h"

namespace vesk {
namespace {

// How an argument was bound, for the copy-out.
enum class Binding { Value, ArrayCopy, HashCopy, Built };

struct BoundArgument {
  Binding binding = Binding::Value;
  std::u16string_view source;  // the caller's argument text, held by the call site
};

const std::u16string k_result = u"RESULT";
const NameKey k_result_key = NameKey::of(k_result);

}  // namespace

CallPath::CallPath(Interpreter& interpreter, const Program& program, VariableStore& store, RunState& run)
    : m_interpreter(interpreter), m_program(program), m_store(store), m_run(run) {}

inline std::unique_ptr<CallFrame> CallPath::take_frame(int32_t function, ThreadRun& run) {
  if (CallFrame* kept = run.frame_pool.take(function, m_interpreter.m_generation))
    return std::unique_ptr<CallFrame>(kept);
  return std::make_unique<CallFrame>();
}

[[gnu::always_inline]] inline void CallPath::give_back_frame(int32_t function, std::unique_ptr<CallFrame> frame,
                                                                int32_t keep, ThreadRun& run) {
  FramePool& pool = run.frame_pool;
  if (pool.full(function, m_interpreter.m_generation, m_program.functions.size())) return;
  frame->recycle(keep, m_store.name_caches());
  pool.keep(function, frame.release());
}

// After a call ran [f]: an error that a calling frame's EXCEPT takes is
// reported again there; one that nobody took fails the call, which ends
// with [result] otherwise.
[[gnu::always_inline]] inline Completion CallPath::take_call_errors(CallFrame& caller, const CallFrame& f,
                                                                       Value result) {
  bool failed = false;
  if (f.handler_error && caller.except_count > 0 && !m_run.stopped()) {
    m_interpreter.report_error(caller, f.try_errmsg);
    failed = true;
  }
  if (f.error && !f.handler_error) failed = true;
  if (failed) return Completion::error(std::move(result));
  return result;
}

Completion CallPath::dispatch(const CallSite& site, CallFrame& frame) {
  if (!m_run.should_continue(frame)) return Value::r8(0);
  if (const SiteTarget* target = m_interpreter.remembered_target(site, frame)) [[likely]]
    return call_target(*target, site, frame);
  return look_up_and_call(site, frame);
}

// A call whose site does not remember what it calls from [frame].
[[gnu::noinline]] Completion CallPath::look_up_and_call(const CallSite& site, CallFrame& frame) {
  Interpreter::SiteScratch scratch;
  return call_target(m_interpreter.resolve_site(site, frame, scratch), site, frame);
}

// Calls what [site]'s name was found to call, [target]: a user function,
// else a built-in, a member chain or a DEF_DLL function by their names.
Completion CallPath::call_target(const SiteTarget& target, const CallSite& site, CallFrame& frame) {
  if (int32_t f = target.function; f >= 0) {
    const FunctionShape& shape = m_interpreter.function_shape(f);
    // A module's plain function takes the plain call when its site
    // remembers where it was found; the tests compare it with call_user.
    if (shape.plain && (target.module.empty() || m_interpreter.m_call_sites))
      return call_plain(f, shape, site, frame, false, &target.module);
    return call_user(f, target.module, frame, &site, {}, false);
  }
  std::u16string_view name = site.name;
  if (starts_with(name, u"GLOBAL.")) name.remove_prefix(7);
  if (m_interpreter.m_library) {
    if (std::optional<Completion> c = m_interpreter.m_library->call(m_interpreter, site, frame)) return std::move(*c);
  }
  if (site.member && (!site.member->may_name_module_member() || !m_interpreter.is_module_reference(name, frame)))
    return m_interpreter.run_member_chain(frame, *site.member, MemberAccess::Call, nullptr);
  if (m_store.dll_names().find(name) >= 0 || m_program.dll_names.find(name) >= 0) return call_dll(name, site, frame);
  m_interpreter.report_error(frame, u"SyntaxError-25");
  return Completion::error(Value::r8(0));
}

Completion CallPath::call_user(int32_t function, const std::u16string& module, CallFrame& caller,
                                  const CallSite* site, std::vector<Value> list_arguments, bool list_mode,
                                  bool as_thread) {
  StackGuard guard(caller);
  const FunctionEntry& entry = m_program.functions[function];
  if (!guard.ok()) {
    m_interpreter.report_error(caller,
                               message(MessageId::RecursionTooDeep, m_program.function_names.name_at(function)));
    return Completion::error(Value::r8(0));
  }
  const std::u16string& header = m_program.code[entry.header];
  const FunctionShape& shape = m_interpreter.function_shape(function);
  static const std::vector<FunctionParameter> k_no_parameters;
  const std::vector<FunctionParameter>& params = list_mode ? k_no_parameters : shape.params;

  // Arguments are evaluated in the caller's frame, left to right.
  SmallVector<Value, 4> values;
  SmallVector<BoundArgument, 4> bound;
  if (!list_mode && site) {
    for (size_t k = 0; k < site->arguments.size(); ++k) {
      BoundArgument b;
      b.source = site->arguments[k];
      if (k < params.size() && params[k].array) {
        values.emplace_back();
      } else {
        if (k < params.size() && params[k].by_var &&
            (find_constant(site->arguments[k]).has_value() ||
             m_store.resolve_global(site->arguments[k], GlobalTable::Constants, caller) >= 0)) {
          m_interpreter.report_error(caller, message(MessageId::ConstantArgument));
          return Completion::error(Value::r8(0));
        }
        Completion r = m_interpreter.evaluate_in(site->argument(k), caller);
        if (r.failed()) return Completion::error(Value::r8(0));
        values.push_back(std::move(r.value));
      }
      if (shape.binds) bound.push_back(std::move(b));
      if (m_run.stop_pending()) break;
    }
  }

  // Thread frames move to their thread; the others come from the pool.
  bool pooled = !as_thread && !list_mode;
  std::unique_ptr<CallFrame> frame = pooled ? take_frame(function, thread_run(caller)) : body_frame();
  CallFrame& f = *frame;
  int32_t keep = -1;  // the names a recycled frame keeps; -1 all declared here
  // A thread's frame finds its own thread's state when it runs there.
  f.start_call(shape.header, shape.count, caller, as_thread ? nullptr : &thread_run(caller), &module);
  bool has_result = entry.kind == FunctionKind::Function && !as_thread;
  int32_t result_slot = has_result ? m_interpreter.declare_scalar(f, k_result, k_result_key, 0) : -1;

  if (list_mode) {
    m_store.declare_variable(f, u"PARAM_STR", {static_cast<int32_t>(list_arguments.size()) - 1});
    Variable& v = f.variables[f.variable_names.find(u"PARAM_STR")];
    for (size_t i = 0; i < list_arguments.size(); ++i) v.values[i] = list_arguments[i];
  } else {
    for (size_t k = 0; k < params.size(); ++k) {
      const FunctionParameter& p = params[k];
      // A recycled frame keeps only the names declared before the first
      // array or defaulted parameter: a default is evaluated in the new
      // frame and must not see later parameters, and an array parameter
      // may be bound as a hash table instead of a variable.
      if (keep < 0 && (p.array || p.default_value)) keep = f.variable_names.size();
      // The argument texts of a call site are trimmed already.
      bool passed = k < values.size() && !(site && site->arguments[k].empty());
      if (!p.array) {
        Value v;
        if (passed) {
          v = std::move(values[k]);  // read once: nothing after the binding uses it
        } else if (p.default_value) {
          Completion r = m_interpreter.evaluate_in(*p.default_value, f);
          if (r.failed()) {
            m_interpreter.report_error(caller, u"SyntaxError:" + header);
            return Completion::error(Value::r8(0));
          }
          v = r.value;
        }
        int32_t expected = static_cast<int32_t>(k) + (has_result ? 1 : 0);
        f.variables[m_interpreter.declare_scalar(f, p.name, p.key, expected)].values[0] = std::move(v);
        continue;
      }
      std::u16string_view source = k < bound.size() ? bound[k].source : u"";
      if (starts_with(source, u"SPLIT(") || starts_with(source, u"SLICE(")) {
        Completion r = m_interpreter.evaluate_in(site->argument(k), caller);
        if (r.failed()) return Completion::error(Value::r8(0));
        m_store.declare_variable(f, p.name, {});
        f.variables[f.variable_names.find(p.name)].values[0] = r.value;
        bound[k].binding = Binding::Built;
      } else if (TSZHash* table = m_store.find_hash(caller, source)) {
        f.hash_names.add(p.name);
        f.hash_objects.push_back(std::make_unique<TSZHash>());
        f.hash_objects.back()->assign(*table);
        bound[k].binding = Binding::HashCopy;
      } else if (Variable* var = m_store.find_variable(caller, source)) {
        int32_t slot = f.variable_names.add(p.name);
        f.variables.resize(std::max<size_t>(f.variables.size(), slot + 1));
        f.variables[slot] = *var;
        bound[k].binding = Binding::ArrayCopy;
      } else {
        m_interpreter.report_error(caller, message(MessageId::NotDefined, source));
        return Completion::error(Value::r8(0));
      }
    }
  }
  if (as_thread) {
    int slot = m_interpreter.m_threads->start(std::move(frame), shape);
    if (slot < 0) {
      m_interpreter.report_error(caller, message(MessageId::ThreadLimit, u"64"));
      return Completion::error(Value::r8(0));
    }
    return Value::r8(slot);
  }

  if (keep < 0) keep = f.variable_names.size();
  run_body_of(f, shape);

  Value result = Value::r8(0);
  // Slots never move: RESULT is where it was declared.
  if (result_slot >= 0) result = f.variables[result_slot].values[0];
  // VAR parameters hand their final values back.
  for (size_t k = 0; k < params.size() && k < bound.size(); ++k) {
    if (!params[k].by_var || trim_blanks(bound[k].source).empty()) continue;
    if (bound[k].binding == Binding::HashCopy) {
      if (TSZHash* table = m_store.find_hash(caller, bound[k].source))
        table->assign(*f.hash_objects[f.hash_names.find(params[k].name)]);
      continue;
    }
    int32_t slot = f.variable_names.find(params[k].name);
    if (slot < 0) continue;
    if (bound[k].binding == Binding::ArrayCopy) {
      if (Variable* var = m_store.find_variable(caller, bound[k].source)) {
        const Variable& local = f.variables[slot];
        if (var->bounds.size() > 1 && var->bounds != local.bounds) {
          m_interpreter.report_error(caller, message(MessageId::ArraySizeChanged));
          continue;
        }
        *var = local;
      }
      continue;
    }
    if (bound[k].binding != Binding::Value) continue;
    const CompiledExpression& target = site->argument(k);
    if (!target.ok || !target.root || target.root->op != ExprOp::Name) continue;
    // The caller's variable named by the argument text, as an assignment
    // to that text would store it (a module, THIS or WITH member too).
    m_interpreter.write_name(caller, *target.root->name, f.variables[slot].values[0]);
  }
  Completion ending = take_call_errors(caller, f, std::move(result));
  if (pooled) give_back_frame(function, std::move(frame), keep, thread_run(caller));
  return ending;
}

// Refuses a call of [function] from [caller] that would take too much
// stack; [by_site_name] as for call_plain.
[[gnu::noinline]] Completion CallPath::refuse_plain_call(int32_t function, const CallSite& site,
                                                            CallFrame& caller, bool by_site_name) {
  m_interpreter.report_error(caller, message(MessageId::RecursionTooDeep,
                               by_site_name ? site.name : m_program.function_names.name_at(function)));
  return Completion::error(Value::r8(0));
}

// Declares RESULT (of a function) and the parameters of [shape] in a new
// frame [f] of [function], at the slots a plain call binds, and marks the
// frame as laid out so when each landed there.
[[gnu::noinline]] void CallPath::declare_plain_slots(CallFrame& f, int32_t function, const FunctionShape& shape) {
  int32_t first = shape.has_result ? 1 : 0;
  bool laid_out = !shape.has_result || m_interpreter.declare_scalar(f, k_result, k_result_key, 0) == 0;
  for (size_t k = 0; k < shape.params.size(); ++k) {
    int32_t expected = static_cast<int32_t>(k) + first;
    const FunctionParameter& p = shape.params[k];
    laid_out = m_interpreter.declare_scalar(f, p.name, p.key, expected) == expected && laid_out;
  }
  constexpr int32_t k_slot_bits = NameRef::k_layout_slot_bits;
  if (laid_out && f.layout == 0 && function < (1 << (32 - k_slot_bits)) - 2 && shape.slots < (1 << k_slot_bits)) {
    f.layout = static_cast<uint32_t>(function) + 1;
    f.layout_slots = shape.slots;
  }
}

// A frame for a body that runs once: the main script's, a CALLed file's,
// a thread's. Such a frame is never recycled.
std::unique_ptr<CallFrame> CallPath::body_frame() {
  auto frame = std::make_unique<CallFrame>();
  give_own_layout(*frame);
  return frame;
}

// OPTIMIZATION: a frame that lives once (body_frame()) keeps every
// variable at its slot for all its life, so its names may take fixed
// slots as a laid-out frame's do. It gets a layout of its own, which no other frame has had:
// such layouts are counted down from the largest, for the whole process,
// above the numbers of the program's functions (whose plain calls lay
// frames out by them); when they run out, frames get none.
void CallPath::give_own_layout(CallFrame& f) {
  static std::atomic<uint32_t> s_next_own{(1u << (32 - NameRef::k_layout_slot_bits)) - 2};
  uint32_t functions = static_cast<uint32_t>(m_program.functions.size());
  uint32_t own = s_next_own.load(std::memory_order_relaxed);
  do {
    if (own <= functions + 1) return;
  } while (!s_next_own.compare_exchange_weak(own, own - 1, std::memory_order_relaxed));
  f.layout = own;
  f.layout_slots = static_cast<int32_t>(NameRef::k_not_in_layout);
}

// An argument that is no plain number plan, evaluated the general way in
// [caller] into [slot] (dropped when null); false when it failed.
[[gnu::noinline]] bool CallPath::bind_general_argument(const CompiledExpression& argument, CallFrame& caller,
                                                          Value* slot) {
  Completion r = m_interpreter.evaluate_in(argument, caller);
  if (r.failed()) return false;
  if (slot) *slot = std::move(r.value);
  return true;
}

// OPTIMIZATION: what call_user does for a call of this kind, without the
// bindings and copy-outs that no parameter of it needs. [by_site_name]
// reports a refused call by the name the site wrote, as a caller that
// left the stack guard to this function would have.
Completion CallPath::call_plain(int32_t function, const FunctionShape& shape, const CallSite& site,
                                   CallFrame& caller, bool by_site_name, const std::u16string* module) {
  // The guard, the pool and the new frame all want the thread's state.
  ThreadRun& run = thread_run(caller);
  if (!StackGuard(run).ok()) [[unlikely]]
    return refuse_plain_call(function, site, caller, by_site_name);
  // A run on doubles that was abandoned is made again here, in frames, with
  // the calls inside it in frames too.
  std::optional<HeldNumberRuns> held;
  // A number function finds the functions it calls as from outside modules.
  bool outside = !module || module->empty();
  if (outside && run.number_runs_held == 0 && m_interpreter.m_number_functions &&
      m_interpreter.number_function(function, shape)) {
    double answer = 0;
    Interpreter::NumberCall outcome = m_interpreter.try_number_call(shape, site, caller, run, answer);
    if (outcome == Interpreter::NumberCall::Done) return Value::r8(answer);
    if (outcome == Interpreter::NumberCall::Abandoned) held.emplace(run);
  }
  // The frame is nobody else's while the arguments are evaluated: each goes
  // straight into its slot, which no evaluation moves. A frame given back
  // has the names at their slots, holding Empty.
  std::unique_ptr<CallFrame> frame = take_frame(function, run);
  CallFrame& f = *frame;
  if (f.variable_names.size() != shape.slots) [[unlikely]] declare_plain_slots(f, function, shape);
  // Arguments are evaluated in the caller's frame, left to right; one past
  // the parameters is evaluated and dropped, an empty one leaves Empty.
  Variable* parameters = f.variables.data() + (shape.has_result ? 1 : 0);
  const std::u16string* texts = site.arguments.data();
  size_t passed = site.arguments.size(), params = shape.params.size();
  for (size_t k = 0; k < passed; ++k) {
    const CompiledExpression& argument = site.argument(k);
    Value* slot = k < params && !texts[k].empty() ? parameters[k].values.data() : nullptr;
    // OPTIMIZATION: a plain number plan's answer is stored as a number.
    double number = 0;
    bool truth = false;
    if (argument.fast && !argument.fast->calls && !caller.exit &&
        run_fast_plan(*argument.fast, caller, number, truth) == FastOutcome::Number) {
      if (slot) slot->set_r8(m_interpreter.finish_number(number));
    } else if (!bind_general_argument(argument, caller, slot)) [[unlikely]] {
      give_back_frame(function, std::move(frame), shape.slots, run);
      return Completion::error(Value::r8(0));
    }
    if (m_run.stop_pending()) break;
  }
  f.start_call(shape.header, shape.count, caller, &run, module);
  run_body_of(f, shape);

  Value result = shape.has_result ? std::move(f.variables[0].values[0]) : Value::r8(0);
  Completion ending = take_call_errors(caller, f, std::move(result));
  give_back_frame(function, std::move(frame), shape.slots, run);
  return ending;
}

void CallPath::run_body_of(CallFrame& f, const FunctionShape& shape) {
  ThreadRun& run = thread_run(f);
  CallFrame* outer = run.running;
  run.running = &f;
  m_interpreter.run_function_body(f, shape);
  run.running = outer;
}

void CallPath::run_include_call(CallFrame& frame, const CompiledStatement& s) {
  std::u16string_view text = trim_blanks(s.text);
  size_t open = text.find(u'(');
  std::u16string name(trim_blanks(text.substr(0, open)));
  int32_t f = m_program.find_function(name);
  if (f < 0) return m_interpreter.report_error(frame, u"System Error: Don't CALL");
  std::vector<Value> arguments;
  if (open != std::u16string_view::npos) {
    size_t close = text.rfind(u')');
    std::u16string_view inner = text.substr(open + 1, close == std::u16string_view::npos ? std::u16string_view::npos : close - open - 1);
    for (const std::u16string& arg : split_arguments(inner)) {
      if (arg.find(u"<#") != std::u16string::npos) {
        arguments.push_back(Value::string(arg));
        continue;
      }
      Completion r = m_interpreter.evaluate_in(*compile_expression(arg), frame);
      if (r.failed()) return;
      arguments.push_back(r.value);
    }
  }
  call_user(f, u"", frame, nullptr, std::move(arguments), true);
}

}  // namespace vesk

// Member chains at run time: where a chain starts, each step through the
// COM bridge, the one rule of a failed COM step, the COM state of the
// execution slots, and event handlers.
#include <memory>

#include "engine/runtime/frame_host.h"
#include "engine/runtime/function_shape.h"
#include "engine/runtime/interpreter.h"
#include "engine/runtime/stack_guard.h"
#include "engine/runtime/thread_run.h"
#include "engine/values/member_chain.h"
#include "support/messages.h"
#include "support/text.h"

namespace vesk {
namespace {

size_t slot_index(int32_t slot) {
  return slot >= 0 && slot < VariableStore::k_execution_slots ? static_cast<size_t>(slot) : 0;
}

// Evaluates [indices] left to right into [out]; false (reported) at the
// first that failed.
bool evaluate_step_indices(const std::vector<ExprPtr>& indices, FrameHost& host, std::vector<MemberArgument>& out) {
  for (const ExprPtr& index : indices) {
    Completion r = evaluate_part(*index, host);
    if (r.failed() || host.frame_failed()) {
      host.report_expression_error();
      return false;
    }
    out.push_back({std::move(r.value), {}, false, false});
  }
  return true;
}

}  // namespace

void Interpreter::set_object_bridge(ObjectBridge* bridge) {
  m_bridge = bridge;
  set_cleanup_step(CleanupStep::ComObjects, [this] { release_run_objects(); });
}

// The ComObjects step of the cleanup. Script threads have ended and the
// main script's frames are gone; the globals still hold their objects, and
// they must go before the bridge lets COM go. The globals as the pre-pass
// left them stay for a repetition of the run; objects they hold go with
// the next load (the main thread keeps COM for the process's life).
void Interpreter::release_run_objects() {
  m_store.drop_objects();
  if (!m_bridge) return;
  m_bridge->end_of_run();
  if (m_main_com_started) m_bridge->thread_ending(0);
  m_main_com_started = false;
}

void Interpreter::add_pending_events(int32_t delta) {
  if (m_pending_events.fetch_add(delta) + delta > 0)
    m_attention.raise(Attention::Events);
  else
    m_attention.lower(Attention::Events, [this] { return m_pending_events.load() > 0; });
}

void Interpreter::deliver_events_here() {
  if (m_pending_events.load(std::memory_order_relaxed) <= 0 || !m_bridge) return;
  if (CallFrame* frame = ThreadRun::current().running) m_bridge->deliver_events(*this, *frame);
}

bool Interpreter::run_event_handler_here(int32_t function, int32_t dispatch_id, std::vector<Value>& parameters) {
  CallFrame* frame = ThreadRun::current().running;
  if (!frame) return false;
  run_event_handler(*frame, function, dispatch_id, parameters);
  return true;
}

bool Interpreter::com_errors_ignored(int32_t slot) const {
  return m_com_ignored[slot_index(slot)].load(std::memory_order_relaxed);
}

void Interpreter::set_com_errors_ignored(int32_t slot, bool on) {
  m_com_ignored[slot_index(slot)].store(on, std::memory_order_relaxed);
}

void Interpreter::thread_started(int32_t slot) {
  // A slot starts as a new execution slot: no COM error, none ignored.
  m_store.set_com_error_flag(slot, false);
  set_com_errors_ignored(slot, false);
  if (m_bridge) m_bridge->thread_started(slot);
}

void Interpreter::thread_ending(CallFrame& frame) {
  // The objects the thread's frame holds are released on their own
  // thread, while COM is still set up there.
  frame.variables.clear();
  frame.variable_names.truncate(0);
  frame.hash_objects.clear();
  frame.with_stack.clear();
  frame.with_subject.clear();
  if (m_bridge) m_bridge->thread_ending(frame.slot);
}

Value Interpreter::com_failed(CallFrame& frame, const MemberOutcome& outcome) {
  m_store.set_com_error_flag(frame.slot, true);
  if (!com_errors_ignored(frame.slot)) {
    set_com_error_code(outcome.code);
    report_error(frame, u"COM_Error:" + outcome.error);
  }
  return Value::i4(k_err_value);
}

// Where [chain] starts, into [base], and the first step still to take.
// A leading "." starts from the WITH subject. THIS., GLOBAL., a module's
// name or a module WITH subject make the first step part of a variable's
// name: THIS.obj.Visible reads the module's OBJ, then its Visible.
bool Interpreter::member_base(CallFrame& frame, const MemberChain& chain, Value& base, size_t& first) {
  first = 0;
  FrameHost host(*this, frame);
  std::u16string qualified;
  bool outer = false;
  if (chain.from_with) {
    if (frame.with_stack.empty()) {
      report_error(frame, u"SyntaxError-105");
      return false;
    }
    const Value& subject = frame.with_subject;
    if (!subject.is_string() || !m_program.is_module(subject.as_string())) {
      base = subject;
      return true;
    }
    qualified = std::u16string(subject.as_string());
  } else if (chain.head == u"THIS" && !frame.module_name.empty()) {
    qualified = frame.module_name;
  } else if (chain.head == u"GLOBAL") {
    outer = true;
  } else if (m_program.is_module(chain.head)) {
    qualified = chain.head;
  } else {
    IndexValues indices(chain.base->indices.size());
    if (!evaluate_indices(*chain.base, host, indices)) {
      host.report_expression_error();
      return false;
    }
    base = host.read_name(*chain.base, indices.span());
    return !frame.error;
  }
  const MemberStep& step = chain.steps[0];
  if (!qualified.empty()) qualified += u".";
  qualified += ascii_upper(step.name);
  std::vector<MemberArgument> indices;
  if (!evaluate_step_indices(step.indices, host, indices)) return false;
  std::vector<Value> values;
  for (MemberArgument& index : indices) values.push_back(std::move(index.value));
  OutsideModule scope(frame, outer);
  base = m_store.read(frame, qualified, values);
  first = 1;
  return !frame.error;
}

// A declared array's bare name passes the whole array to a server, as an
// argument or a put value: [expression] is such a name, [out] its array.
bool Interpreter::named_array(CallFrame& frame, const CompiledExpression& expression, Value& out) {
  const ExprNode* root = expression.root.get();
  if (!expression.ok || !root || root->op != ExprOp::Name || !root->name->indices.empty() || root->name->dotted)
    return false;
  const Variable* var = m_store.find_variable(frame, root->name->name);
  if (!var || !var->is_array()) return false;
  out = VariableStore::array_value(*var);
  return true;
}

// One step: its indices and arguments evaluated in script order, then the
// bridge. False when the engine reported an error before the bridge ran
// (an argument that failed, no bridge in this build).
bool Interpreter::member_step(CallFrame& frame, const Value& object, const MemberStep& step, MemberAccess access,
                              const Value* put_value, const std::u16string& chain_text, MemberOutcome& outcome) {
  FrameHost host(*this, frame);
  std::vector<MemberArgument> arguments;
  if (!evaluate_step_indices(step.indices, host, arguments)) return false;
  for (const MemberArgumentSite& site : step.arguments) {
    MemberArgument& argument = arguments.emplace_back();
    argument.name = site.name;
    argument.by_reference = site.by_reference;
    argument.omitted = site.omitted;
    if (site.omitted) {
      argument.value = Value::string(k_empty_param);
      continue;
    }
    if (named_array(frame, *site.value, argument.value)) continue;
    Completion r = evaluate_in(*site.value, frame);
    if (r.failed() || frame.error) return false;
    argument.value = std::move(r.value);
  }
  if (!m_bridge) {
    m_store.set_com_error_flag(frame.slot, true);
    report_error(frame, message(MessageId::NotAvailableHere, u"COM: " + chain_text));
    return false;
  }
  outcome = m_bridge->invoke(*this, frame, object, step.name, access, arguments, put_value);
  if (!outcome.ok) return true;
  // VAR arguments get what the server left in them.
  size_t first_argument = step.indices.size();
  for (size_t k = 0; k < step.arguments.size(); ++k) {
    const MemberArgumentSite& site = step.arguments[k];
    if (site.by_reference) write_name(frame, *site.value->root->name, arguments[first_argument + k].value);
  }
  return !frame.error;
}

Completion Interpreter::run_member_chain(CallFrame& frame, const MemberChain& chain, MemberAccess last,
                                        const Value* put_value) {
  if (!m_run.should_continue(frame)) return Value::r8(0);
  if (!chain.ok() || chain.steps.empty()) {
    report_error(frame, chain.fault == ChainFault::EmptyPart ? u"SyntaxError-107" : u"SyntaxError-108");
    return Completion::error(Value::r8(0));
  }
  Value current;
  size_t first = 0;
  if (!member_base(frame, chain, current, first)) return Completion::error(Value::r8(0));
  for (size_t i = first; i < chain.steps.size(); ++i) {
    bool is_last = i + 1 == chain.steps.size();
    MemberOutcome outcome;
    if (!member_step(frame, current, chain.steps[i], is_last ? last : MemberAccess::Get, is_last ? put_value : nullptr,
                     chain.text, outcome)) {
      return Completion::error(Value::i4(k_err_value));
    }
    // A failed step ends the chain: the steps behind it are not taken.
    if (!outcome.ok) {
      Value v = com_failed(frame, outcome);
      if (frame.error) return Completion::error(std::move(v));
      return v;
    }
    current = std::move(outcome.value);
  }
  return current;
}

void Interpreter::run_member_statement(CallFrame& frame, const CompiledStatement& s, const Value* put_value) {
  run_member_chain(frame, *s.member, put_value ? MemberAccess::Put : MemberAccess::Call, put_value);
}

void Interpreter::run_event_handler(CallFrame& caller, int32_t function, int32_t dispatch_id,
                                   std::vector<Value>& parameters) {
  if (function < 0 || static_cast<size_t>(function) >= m_program.functions.size() || !m_run.should_continue(caller)) return;
  StackGuard guard(caller);
  if (!guard.ok()) {
    report_error(caller, message(MessageId::RecursionTooDeep, m_program.function_names.name_at(function)));
    return;
  }
  const FunctionShape& shape = function_shape(function);
  auto frame = std::make_unique<CallFrame>();
  CallFrame& f = *frame;
  const std::u16string& name = m_program.function_names.name_at(function);
  std::u16string module;
  if (size_t dot = name.find(u'.'); dot != std::u16string::npos && !ends_with(name, u".VSK"))
    module = name.substr(0, dot);
  f.start_call(shape.header, shape.count, caller, &thread_run(caller), &module);
  if (m_program.functions[function].kind == FunctionKind::Function)
    declare_scalar(f, u"RESULT", NameKey::of(u"RESULT"), -1);
  // A handler's own parameters, if it declares any, start Empty.
  for (const FunctionParameter& p : shape.params) declare_scalar(f, p.name, p.key, -1);
  f.variables[declare_scalar(f, u"EVENT_ID", NameKey::of(u"EVENT_ID"), -1)].values[0] = Value::i4(dispatch_id);
  m_store.declare_variable(f, u"EVENT_PRM", {static_cast<int32_t>(parameters.size()) - 1});
  int32_t prm = f.variable_names.find(u"EVENT_PRM");
  for (size_t i = 0; i < parameters.size(); ++i) f.variables[prm].values[i] = parameters[i];
  m_calls.run_body_of(f, shape);
  // By-reference event arguments: what the handler left in EVENT_PRM.
  const Variable& after = f.variables[prm];
  if (after.is_array())
    for (size_t i = 0; i < parameters.size() && i < after.values.size(); ++i) parameters[i] = after.values[i];
  // An error that the caller's EXCEPT takes is reported again there, as
  // after any call.
  if (f.handler_error && caller.except_count > 0 && !m_run.stopped()) report_error(caller, f.try_errmsg);
}

}  // namespace vesk

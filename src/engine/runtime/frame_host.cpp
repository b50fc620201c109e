// The evaluation host over a call frame.
#include "engine/runtime/frame_host.h"

#include "engine/runtime/stack_guard.h"
#include "engine/runtime/thread_run.h"
#include "engine/values/member_chain.h"

#include "support/messages.h"
#include "support/text.h"

namespace vesk {

FrameHost::FrameHost(Interpreter& interpreter, CallFrame& frame) : m_interpreter(interpreter), m_frame(frame) {
  const ScriptOptions& o = interpreter.program().options;
  m_options.same_str = o.same_str;
  m_options.short_circuit = o.short_circuit;
  m_options.round_value = o.round_value;
  m_options.special_char = o.special_char;
}

Value FrameHost::true_value() const { return m_interpreter.store().true_value(); }
Value FrameHost::false_value() const { return m_interpreter.store().false_value(); }

Value FrameHost::read_name(const NameRef& name, std::span<const Value> indices) {
  if (!name.dotted) {
    VariableStore& store = m_interpreter.store();
    if (indices.empty()) {
      if (const Value* v = VariableStore::hinted_local_scalar(m_frame, name)) return *v;
    } else if (indices.size() == 1) {
      std::unique_lock<std::recursive_mutex> lock(store.global_lock(), std::defer_lock);
      if (const TSZHash* table = store.hinted_hash(m_frame, name, lock))
        return store.read_hash(m_frame, *table, indices[0]);
    }
    return store.read(m_frame, name.name, indices, &name);
  }
  std::u16string upper = ascii_upper(name.name);  // MODULE.member as written
  std::u16string_view n = upper;
  // GLOBAL.X inside a module reaches the outer X.
  bool outer = starts_with(n, u"GLOBAL.");
  if (outer) n.remove_prefix(7);
  OutsideModule scope(m_frame, outer);
  return m_interpreter.store().read(m_frame, n, indices, &name);
}

bool FrameHost::is_module_name(const NameRef& name) {
  if (name.member && !name.member->may_name_module_member()) return false;
  return m_interpreter.is_module_reference(name.name, m_frame);
}

Value FrameHost::read_member(const NameRef& name) {
  // A failure shows in the frame, which the evaluation looks at next.
  return m_interpreter.run_member_chain(m_frame, *name.member, MemberAccess::Get, nullptr).value;
}

// Calls nested in the arguments of calls recurse through here, built-ins
// too, so the stack guard of user calls watches this path as well.
Completion FrameHost::call(const CallSite& call) {
  if (!StackGuard(m_frame).ok()) {
    m_interpreter.report_error(m_frame, message(MessageId::RecursionTooDeep, call.name));
    return Completion::error(Value::r8(0));
  }
  return m_interpreter.call(call, m_frame);
}

size_t FrameHost::current_line() const { return static_cast<size_t>(m_frame.statement()); }

bool FrameHost::frame_failed() const { return m_frame.error || m_frame.exit; }

void FrameHost::report_expression_error() {
  if (m_frame.error || m_interpreter.stopped()) return;
  m_interpreter.report_error(m_frame, message(MessageId::ExpressionWrong));
}

bool FrameHost::control_word_changed() const {
  return m_interpreter.library() && m_interpreter.library()->control_word_changed();
}

bool FrameHost::byte_string_mark() const {
  return thread_run(m_frame).byte_string_mark;
}

}  // namespace vesk

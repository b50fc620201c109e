// Executing statements: one statement at a time, blocks and loops by their
// compiled offsets.
#include <cmath>
#include <new>

#include "engine/runtime/before_statement.h"
#include "engine/runtime/body_code.h"
#include "engine/runtime/flat_body.h"
#include "engine/runtime/frame_host.h"
#include "engine/runtime/function_shape.h"
#include "engine/runtime/interpreter.h"
#include "engine/runtime/thread_run.h"
#include "engine/values/fast_expression.h"
#include "engine/values/member_chain.h"
#include "engine/values/conversion.h"
#include "platform/platform.h"
#include "support/messages.h"
#include "support/text.h"
#include "support/utf.h"

namespace vesk {

const CompiledStatement& Interpreter::compile_now(int32_t statement) {
  std::atomic<CompiledStatement*>& slot = m_compiled[statement];
  std::unique_ptr<CompiledStatement> made =
      compile_statement(m_program.code[statement], m_program.kinds[statement]);
  if (made->member)
    made->module_reference = module_reference(made->form == StatementForm::MemberPut ? made->target : made->text);
  CompiledStatement* expected = nullptr;
  if (slot.compare_exchange_strong(expected, made.get(), std::memory_order_acq_rel)) return *made.release();
  return *expected;  // another thread compiled it first
}

Completion Interpreter::evaluate_in(const CompiledExpression& expression, CallFrame& frame, bool condition) {
  // OPTIMIZATION: arithmetic over local doubles without calls runs as a
  // number plan, without the host; anything else gives up before it did
  // anything.
  if (expression.fast && !expression.fast->calls && !frame.exit) {
    double number = 0;
    bool truth = false;
    switch (run_fast_plan(*expression.fast, frame, number, truth)) {
      case FastOutcome::Number: return Value::r8(finish_number(number));
      case FastOutcome::Truth: return truth ? m_store.true_value() : m_store.false_value();
      case FastOutcome::GaveUp: break;
    }
  } else if (expression.plain_name && !frame.exit) {
    // A local read alone; a string not yet known free of escapes is left
    // to the general way, which looks at it.
    const NameRef& name = *expression.root->name;
    if (const Value* v = VariableStore::hinted_local_scalar(frame, name)) {
      if (v->is(VarType::R8)) return Value::r8(finish_number(v->as_r8()));
      if (!v->is_string() || v->string_escape_free()) return *v;
    }
  }
  FrameHost host(*this, frame);
  // The byte-string mark belongs to one evaluation: a nested one (a user
  // function's argument or body) starts clear and leaves the outer mark alone.
  ThreadRun& run = thread_run(frame);
  bool outer_mark = run.byte_string_mark;
  run.byte_string_mark = false;
  Completion r = evaluate(expression, host, condition);
  run.byte_string_mark = outer_mark;
  return r;
}

double Interpreter::round_number(double number) const {
  return round_number_result(number, m_program.options.round_value,
                             m_library && m_library->control_word_changed());
}

bool Interpreter::is_true(const Value& v) const {
  switch (v.type()) {
    case VarType::Empty:
    case VarType::Null:
      return false;
    case VarType::Bool:
      return v.bool_word() != 0;
    case VarType::String: {
      Converted<double> d = to_double(v);
      return !d.ok() || *d != 0;
    }
    default: {
      Converted<double> d = to_double(v);
      return d.ok() && *d != 0;
    }
  }
}

ModuleReference Interpreter::module_reference(std::u16string_view name) const {
  std::u16string_view head = name.substr(0, name.find_first_of(u"(["));
  size_t dot = head.find(u'.');
  if (dot == std::u16string_view::npos) return ModuleReference::No;
  if (head.find(u'.', dot + 1) != std::u16string_view::npos) return ModuleReference::No;
  if (dot == 0) return ModuleReference::WithSubject;
  // GLOBAL.X is the outer X, inside a module or not.
  if (starts_with(head, u"GLOBAL.")) return ModuleReference::Yes;
  if (m_program.is_module(head.substr(0, dot))) return ModuleReference::Yes;
  return starts_with(head, u"THIS.") ? ModuleReference::InsideModule : ModuleReference::No;
}

bool Interpreter::refers_to_module(ModuleReference reference, const CallFrame& frame) const {
  switch (reference) {
    case ModuleReference::No: return false;
    case ModuleReference::Yes: return true;
    case ModuleReference::WithSubject:
      return frame.with_subject.is_string() && m_program.is_module(frame.with_subject.as_string());
    case ModuleReference::InsideModule: return !frame.module_name.empty();
  }
  return false;
}

bool Interpreter::names_object_member(const CompiledStatement& s, const CallFrame& frame) const {
  return s.member && (!s.member->may_name_module_member() || !refers_to_module(s.module_reference, frame));
}

std::optional<std::u16string> exhaustion_message(const std::exception& e) {
  if (dynamic_cast<const std::bad_alloc*>(&e)) return message(MessageId::OutOfMemory);
  if (dynamic_cast<const TextTooLong*>(&e)) return message(MessageId::ExpressionWrong);
  return std::nullopt;
}

// A C++ exception out of a statement is the statement's error.
void Interpreter::report_exception(CallFrame& frame, const std::exception& e) {
  std::optional<std::u16string> exhausted = exhaustion_message(e);
  report_error(frame, exhausted ? std::move(*exhausted) : message(MessageId::RunException, u16(e.what())));
}

// OPTIMIZATION: the window messages are handled between statements at most
// every 10 ms (the clock is read every 64th statement or loop pass), not
// before each: taking them costs a trip to the window system even when
// none wait (tens of microseconds under Wine), and 10 ms keeps the windows
// answering as a person sees it. Waits and built-ins that wait pump on
// their own; calls handed over by script threads are taken every time.
void Interpreter::pump_if_due() {
  m_statements_since_pump = 0;
  uint64_t now = platform::milliseconds_now();
  if (now - m_last_pump >= 10) {
    m_last_pump = now;
    platform::pump_messages();
    // The pause is entered while messages are handled; the host says so
    // (notice_pause), and a pause it entered otherwise is seen here.
    if (pause_holds()) m_attention.raise(Attention::Pause);
  }
}

// The checks before a statement, all of them, once the attention word asked
// for them; the main script's window messages and calls were served.
bool Interpreter::look_before_statement(CallFrame& frame) {
  if (frame.slot == 0) {
    if (pause_holds() && !m_run.stop_pending()) wait_while_paused();
    if (m_attention.has(Attention::Pause))
      m_attention.lower(Attention::Pause, [this] { return pause_holds(); });
  } else {
    wait_while_suspended(frame);
  }
  deliver_events(frame);
  if (frame.exit) return false;
  if (m_run.stop_pending()) {
    if (m_program.options.opt_finally) run_pending_finally(frame);
    frame.exit = true;
    return false;
  }
  // frame.pending() without EXIT, looked at above.
  return !(frame.break_count > 0 || frame.continue_count > 0 || m_run.stopped());
}

// Before a statement of the main script the stop form's pause is looked
// at, and before one of a script thread its slot's suspension.
void Interpreter::wait_while_paused() {
  do {
    platform::sleep_ms(50);
    service_main_thread();
  } while (m_output.paused() && !m_run.stop_pending());
}

void Interpreter::wait_while_suspended(CallFrame& frame) {
  while (thread_state(frame.slot) == 1 && !frame.exit && !m_run.stop_pending()) platform::sleep_ms(50);
  if (m_run.stop_pending() || thread_state(frame.slot) == 2) {
    if (m_program.options.opt_finally) run_pending_finally(frame);
    frame.exit = true;
  }
}

void Interpreter::run_statement(CallFrame& frame, const CompiledStatement& s) {
  switch (s.form) {
    case StatementForm::Nothing:
    case StatementForm::Else:
    // A DEF_DLL statement did its work in the pre-pass, which read every
    // declaration once: running past it changes nothing.
    case StatementForm::DefDll:
      return;
    case StatementForm::Marker:
      report_error(frame, s.text);
      return;
    case StatementForm::Assign:
    case StatementForm::MemberPut:
    case StatementForm::MemberCall:
    case StatementForm::CallStatement:
    case StatementForm::ThreadAssign:
      run_plain(frame, s);
      return;
    // Blocks, BREAK and CONTINUE are instructions of the body's code.
    case StatementForm::Ifb:
    case StatementForm::For:
    case StatementForm::While:
    case StatementForm::Repeat:
    case StatementForm::Select:
    case StatementForm::Break:
    case StatementForm::Continue:
      return;
    case StatementForm::Try: run_try(frame, s); return;
    case StatementForm::Finally: run_finally_statement(frame); return;
    case StatementForm::Except: run_except_statement(frame); return;
    case StatementForm::Print: run_print(frame, s); return;
    case StatementForm::Thread: start_thread(*s.expr, frame); return;
    case StatementForm::Dim: run_dim(frame, s); return;
    case StatementForm::HashTbl: {
      std::u16string error = m_store.declare_hashtbl(s.text, frame, false);
      if (!error.empty()) report_error(frame, error);
      return;
    }
    case StatementForm::Exit:
      run_pending_finally(frame);
      frame.exit = true;
      return;
    case StatementForm::Call: m_calls.run_include_call(frame, s); return;
    case StatementForm::ExitExit: run_exitexit(frame, s); return;
    case StatementForm::With:
    case StatementForm::EndWith: run_with(frame, s); return;
    case StatementForm::ComErrIgn:
      set_com_errors_ignored(frame.slot, true);
      m_store.set_com_error_flag(frame.slot, false);
      return;
    case StatementForm::ComErrRet:
      set_com_errors_ignored(frame.slot, false);
      return;
  }
}

void Interpreter::assign(CallFrame& frame, const CompiledStatement& s, const Value& value) {
  const CompiledExpression& target = *s.target_expr;
  if (!target.ok || !target.root || target.root->op != ExprOp::Name) {
    report_error(frame, u"SyntaxError-103");
    return;
  }
  const NameRef& name = *target.root->name;
  if (!name.dotted && name.indices.empty()) {
    if (Value* slot = VariableStore::hinted_local_scalar(frame, name)) {
      *slot = value;
      return;
    }
  }
  if (s.target_index) {
    double index = 0;
    bool truth = false;
    if (run_fast_plan(*s.target_index, frame, index, truth) == FastOutcome::Number)
      if (Value* element = fast_local_element(frame, name, index)) {
        *element = value;
        return;
      }
  }
  write_name(frame, name, value);
}

// Stores [value] into the variable, element or hash entry that [name]
// names in [frame]: an assignment's target and a VAR argument alike.
void Interpreter::write_name(CallFrame& frame, const NameRef& name, const Value& value) {
  if (name.indices.empty()) return write_indexed(frame, name, {}, value);
  IndexValues indices(name.indices.size());
  FrameHost host(*this, frame);
  size_t line = static_cast<size_t>(frame.statement());
  if (!evaluate_indices(name, host, indices)) {
    // Nothing is stored; the failed index is the statement's error (or its
    // jump), as a read's is its expression's.
    finish_evaluation(Value(), true, line, host);
    return;
  }
  write_indexed(frame, name, indices.span(), value);
}

void Interpreter::write_indexed(CallFrame& frame, const NameRef& name, std::span<const Value> indices,
                                const Value& value) {
  if (!name.dotted && indices.size() == 1) {
    std::unique_lock<std::recursive_mutex> lock(m_store.global_lock(), std::defer_lock);
    if (TSZHash* table = m_store.hinted_hash(frame, name, lock)) {
      m_store.write_hash(frame, *table, indices[0], value);
      return;
    }
  }
  if (!name.dotted) {
    m_store.write(frame, name.name, indices, value, false, false, &name);
    return;
  }
  std::u16string upper = ascii_upper(name.name);
  std::u16string_view n = upper;
  bool outer = starts_with(n, u"GLOBAL.");
  if (outer) n.remove_prefix(7);
  OutsideModule scope(frame, outer);
  m_store.write(frame, n, indices, value, false, false, &name);
}

void Interpreter::run_plain(CallFrame& frame, const CompiledStatement& s) {
  bool com = names_object_member(s, frame);
  switch (s.form) {
    case StatementForm::MemberCall:
    case StatementForm::CallStatement: {
      if (com) return run_member_statement(frame, s, nullptr);
      if (!s.expr->ok || !s.expr->root || s.expr->root->op != ExprOp::Call) {
        report_error(frame, u"SyntaxError-113");
        return;
      }
      evaluate_in(*s.expr, frame);
      return;
    }
    case StatementForm::ThreadAssign: {
      Value slot = start_thread(*s.expr, frame);
      if (!frame.error && !m_run.stopped()) assign(frame, s, slot);
      return;
    }
    default: {
      if (s.append_to_target && run_append(frame, s)) return;
      if (Value array; com && named_array(frame, *s.expr, array)) return run_member_statement(frame, s, &array);
      // A call that jumped away makes the evaluation a jump: nothing is stored.
      Completion r = evaluate_in(*s.expr, frame);
      if (r.failed()) return;
      if (com) return run_member_statement(frame, s, &r.value);
      assign(frame, s, r.value);
    }
  }
}

namespace {

// A local scalar of a frame, found again by its slot (slots never move).
class LocalTarget : public AppendTarget {
 public:
  LocalTarget(CallFrame& frame, const std::u16string& name, int32_t slot)
      : m_frame(frame), m_name(name), m_slot(slot) {}
  Value* value() override {
    if (m_frame.error || m_slot >= m_frame.variable_count() || m_frame.variable_names.name_at(m_slot) != m_name)
      return nullptr;
    Variable& var = m_frame.variables[m_slot];
    return var.is_array() ? nullptr : &var.values[0];
  }

 private:
  CallFrame& m_frame;
  const std::u16string& m_name;
  int32_t m_slot;
};

}  // namespace

// NAME = NAME + operand on a local string variable: the operand's text is
// appended in place where the variable alone holds its text, so building a
// text piece by piece is not quadratic. False when the statement takes the
// ordinary path.
bool Interpreter::run_append(CallFrame& frame, const CompiledStatement& s) {
  if (frame.error || frame.exit) return false;
  const NameRef& ref = *s.target_expr->root->name;
  const std::u16string& name = ref.name;
  // A local found by its hints is taken at its slot; one that holds no
  // string takes the ordinary path at once.
  Variable* known = VariableStore::hinted_local(frame, ref);
  int32_t slot = known ? static_cast<int32_t>(known - frame.variables.data()) : frame.variable_names.find(name);
  if (slot < 0 || frame.variables[slot].is_array() || !frame.variables[slot].values[0].is_string()) return false;
  LocalTarget target(frame, name, slot);
  FrameHost host(*this, frame);
  ThreadRun& run = thread_run(frame);
  bool outer_mark = run.byte_string_mark;
  run.byte_string_mark = false;
  bool stored = false;
  Completion r = evaluate_append(*s.expr, host, frame.variables[slot].values[0], target, stored);
  run.byte_string_mark = outer_mark;
  if (!stored && r.ok()) assign(frame, s, r.value);
  return true;
}

// Handles a pending CONTINUE or BREAK at the end of one pass through a loop
// body; answers whether the loop goes on.
[[gnu::always_inline]] inline bool Interpreter::leave_loop(CallFrame& frame, int32_t start, int32_t closer, bool& go_on) {
  go_on = true;
  if (frame.continue_count > 0) {
    unwind_to(frame, start, closer);
    --frame.continue_count;
    if (frame.continue_count > 0) go_on = false;
  }
  if (pass_stops(frame)) go_on = false;
  return go_on;
}

// Leaves a loop: a pending BREAK takes one level; the counter stays on the
// closer, or where a caught error moved it past the loop. A loop that an
// error left takes no BREAK: one that the EXCEPT part ran is for the loops
// around the TRY.
void Interpreter::finish_loop(CallFrame& frame, int32_t start, int32_t closer) {
  if (frame.break_count > 0 && frame.pc <= closer) {
    --frame.break_count;
    unwind_to(frame, start, closer);
  }
  frame.pc = std::max(frame.pc - 1, closer);
}

// FOR [s] at the frame's counter: the variable gets its first value and
// the end and step are taken; false when that failed (reported).
bool Interpreter::for_start(CallFrame& frame, const CompiledStatement& s, ForPass& pass) {
  Completion start = evaluate_in(*s.expr, frame);
  if (start.failed()) return false;
  Converted<double> v0 = to_double(start.value);
  if (!v0.ok()) return report_error(frame, message(MessageId::NonNumericValue)), false;
  Value first = Value::r8(*v0);
  assign(frame, s, first);
  Completion end = evaluate_in(*s.end_expr, frame);
  if (end.failed()) return false;
  Completion step = evaluate_in(*s.step_expr, frame);
  if (step.failed()) return false;
  Converted<double> e = to_double(end.value), d = to_double(step.value);
  if (!e.ok() || !d.ok()) return report_error(frame, message(MessageId::NonNumericValue)), false;
  if (*d == 0) return report_error(frame, message(MessageId::StepIsZero)), false;
  pass.end = *e;
  pass.step = *d;
  // A plain local loop variable is reached by its slot.
  pass.name = s.target_expr->root && s.target_expr->root->op == ExprOp::Name ? s.target_expr->root->name.get()
                                                                             : nullptr;
  pass.slot = pass.name && pass.name->indices.empty() ? frame.variable_names.find(pass.name->name) : -1;
  return true;
}

// The test before each pass: whether the body runs, with the variable's
// value for this pass kept; a variable that is no number is reported.
bool Interpreter::general_for_test(CallFrame& frame, ForPass& pass) {
  Converted<double> v = 0.0;
  Variable* var = pass.slot >= 0 ? &frame.variables[pass.slot] : nullptr;
  if (var && !var->is_array() && var->values[0].is(VarType::R8)) v = var->values[0].as_r8();
  else if (var && !var->is_array()) v = to_double(var->values[0]);
  else v = to_double(pass.name ? m_store.read(frame, pass.name->name, {}) : Value());
  if (!v.ok()) {
    report_error(frame, message(MessageId::NonNumericValue));
    return false;
  }
  pass.value = *v;
  return pass.step > 0 ? !(*v > pass.end) : !(*v < pass.end);
}

// The step after each pass: from the value the pass began with.
void Interpreter::general_for_advance(CallFrame& frame, const CompiledStatement& s, const ForPass& pass) {
  assign(frame, s, Value::r8(pass.value + pass.step));
}

// The part of SELECT [s] (at the frame's counter) that its selector picks:
// the CASE or DEFAULT statement, or the SELEND when none; -1 when the
// selector or a case value failed, or the run stopped meanwhile.
int32_t Interpreter::choose_case(CallFrame& frame, const CompiledStatement& s) {
  int32_t p = frame.pc;
  int32_t selend = p + s.end_offset;
  bool same = m_program.options.same_str;
  // OPTIMIZATION: a number selector is compared as it is (select_operand
  // gives it back unchanged) and with a number literal by ==, which is
  // what select_equal does for two numbers. A number plan's answer is
  // taken without a value made for it.
  double number = 0;
  bool is_number = false;
  Value selector;
  if (s.expr->fast && !s.expr->fast->calls && !frame.exit) {
    bool truth = false;
    if (run_fast_plan(*s.expr->fast, frame, number, truth) == FastOutcome::Number) {
      number = finish_number(number);
      is_number = true;
      selector = Value::r8(number);
    }
  }
  if (!is_number) {
    Completion sel = evaluate_in(*s.expr, frame);
    if (sel.failed()) return -1;
    is_number = sel.value.is(VarType::R8);
    if (is_number) number = sel.value.as_r8();
    selector = case_operand(std::move(sel.value), same);
  }
  if (is_number && !s.number_cases.empty()) {
    // OPTIMIZATION: every case value a number literal: one scan.
    if (frame.error || m_run.stopped()) return -1;
    for (const auto& [value, offset] : s.number_cases)
      if (number == value) return p + offset;
    return s.default_offset > 0 ? p + s.default_offset : selend;
  }
  for (const SelectCase& c : s.cases) {
    bool found = false;
    for (size_t i = 0; i < c.values.size() && !found; ++i) {
      if (c.empty_word[i]) {
        found = selector.is_empty();
      } else if (c.constants[i].is(VarType::R8)) {
        // OPTIMIZATION: a whole-number literal is what its evaluation gives.
        if (frame.error || m_run.stopped()) return -1;
        found = is_number ? number == c.constants[i].as_r8() : case_matches(selector, c.constants[i]);
      } else if (c.texts[i].is_string()) {
        // OPTIMIZATION: so is a text literal without an escape, and its
        // case operand is made once.
        if (frame.error || m_run.stopped()) return -1;
        found = case_matches(selector, same ? c.texts[i] : c.upper_texts[i]);
      } else {
        Completion v = evaluate_in(*c.values[i], frame);
        // (An EXCEPT that took its error has moved the counter.)
        if (frame.error || m_run.stopped() || frame.pc != p) return -1;
        found = !v.failed() && case_matches(selector, case_operand(v.value, same));
      }
    }
    if (found) return p + c.offset;
  }
  return s.default_offset > 0 ? p + s.default_offset : selend;
}

void Interpreter::run_print(CallFrame& frame, const CompiledStatement& s) {
  Completion r = evaluate_in(*s.expr, frame);
  if (r.failed() || m_run.stop_requested() || m_in_cleanup) return;
  std::u16string line = display_text(r.value);
  on_main_thread([&] { m_output.print_line(line); });
}

void Interpreter::run_break(CallFrame& frame, const CompiledStatement& s, int32_t innermost_loop) {
  // A BREAK out of a TRY inside the innermost loop runs its FINALLY part.
  if (!frame.try_stack.empty() && innermost_loop >= 0 && innermost_loop < frame.try_stack.back().pc &&
      !frame.try_stack.back().except) {
    TryRecord record = frame.try_stack.back();
    frame.try_stack.pop_back();
    run_handler(frame, record);
  }
  int32_t n = s.number > 0 ? s.number : 1;
  if (s.form == StatementForm::Break) frame.break_count = n;
  else frame.continue_count = n;
}

// Leaves the blocks around the BREAK or CONTINUE at [from] of [body]'s
// code as far as the frame's counts say, innermost first: an IFB or SELECT
// lets go of the TRY and WITH records opened inside it, a loop takes one
// CONTINUE (and goes on with its next pass when none is left) or one
// BREAK. Answers where the code goes on, and its position in [position],
// or -1 when the counts reach beyond the body, which then ends.
int32_t Interpreter::leave_blocks(CallFrame& frame, const BodyCode& body, int32_t from, int32_t& position) {
  int32_t next = from + 1;
  for (int32_t b = body.block_of[from]; b >= 0 && (frame.break_count > 0 || frame.continue_count > 0);
       b = body.blocks[b].parent) {
    const BodyCode::Block& block = body.blocks[b];
    if (block.loop < 0) {
      unwind_to(frame, block.head, block.end);
      next = std::max(next, block.end + 1);
      continue;
    }
    bool go_on = true;
    if (leave_loop(frame, block.head, block.end, go_on)) {
      position = block.end;  // the closer: a next pass
      return body.entry[block.end];
    }
    finish_loop(frame, block.head, block.end);
    next = block.end + 1;
  }
  if (frame.break_count > 0 || frame.continue_count > 0) return -1;
  position = next;
  return body.landing[next];
}

void Interpreter::unwind_to(CallFrame& frame, int32_t start, int32_t end) {
  int32_t saved = frame.pc;
  bool resumed = frame.resumed;
  int32_t saved_break = frame.break_count, saved_continue = frame.continue_count;
  while (!frame.try_stack.empty() && frame.try_stack.back().pc > start && frame.try_stack.back().pc < end) {
    TryRecord record = frame.try_stack.back();
    frame.try_stack.pop_back();
    if (record.except) {
      --frame.except_count;
    } else {
      frame.break_count = frame.continue_count = 0;
      run_handler(frame, record);
      frame.break_count = saved_break;
      frame.continue_count = saved_continue;
    }
  }
  while (!frame.with_stack.empty() && frame.with_stack.back().pc > start && frame.with_stack.back().pc < end)
    frame.with_stack.pop_back();
  frame.with_subject = frame.with_stack.empty() ? Value() : frame.with_stack.back().target;
  frame.pc = saved;
  frame.resumed = resumed;
}

void Interpreter::run_with(CallFrame& frame, const CompiledStatement& s) {
  if (s.form == StatementForm::EndWith) {
    if (!frame.with_stack.empty()) frame.with_stack.pop_back();
    frame.with_subject = frame.with_stack.empty() ? Value() : frame.with_stack.back().target;
    return;
  }
  std::u16string_view operand = trim_blanks(s.text);
  Value target;
  if (operand == u"THIS") {
    target = Value::string(frame.module_name);
  } else if (m_program.is_module(operand)) {
    target = Value::string(operand);
  } else {
    Completion r = evaluate_in(*s.expr, frame);
    if (r.failed()) return;
    target = r.value;
  }
  frame.with_stack.push_back({frame.pc, target});
  frame.with_subject = target;
}

void Interpreter::run_exitexit(CallFrame& frame, const CompiledStatement& s) {
  if (!trim_blanks(s.text).empty()) {
    std::u16string_view word = trim_blanks(s.text);
    Value v;
    if (ascii_iequals(word, u"TRUE")) v = m_store.true_value();
    else if (ascii_iequals(word, u"FALSE")) v = m_store.false_value();
    else {
      Completion r = evaluate_in(*s.expr, frame);
      if (r.failed()) return;
      v = r.value;
    }
    Converted<double> code = to_double(v);
    if (code.ok() && std::isfinite(*code) && std::fabs(*code) < 2147483648.0)
      m_run.set_exit_code(static_cast<int>(*code));
  }
  if (m_program.options.opt_finally) run_pending_finally(frame);
  m_run.end_all();
  m_run.request_stop();
  frame.exit = true;
}

void Interpreter::run_dim(CallFrame& frame, const CompiledStatement& s) {
  // Items as for global declarations: NAME, NAME[b][c], NAME = v, NAME[] = a, b.
  std::u16string_view body = trim_blanks(s.text);
  std::vector<std::u16string> items;
  size_t eq = assignment_position(body), bracket = body.find(u'[');
  if (eq != std::u16string_view::npos && bracket != std::u16string_view::npos && eq > 0 && bracket > 0)
    items.emplace_back(body);
  else
    items = split_arguments(body);
  for (const std::u16string& item : items) {
    size_t at = assignment_position(item);
    std::u16string_view left = trim_blanks(std::u16string_view(item).substr(0, at));
    size_t open = left.find(u'[');
    std::u16string name(trim_blanks(left.substr(0, open)));
    if (std::u16string e = VariableStore::reserved_error(name); !e.empty()) return report_error(frame, e);
    std::vector<Value> initial;
    if (at != std::u16string::npos) {
      std::u16string_view right = trim_blanks(std::u16string_view(item).substr(at + 1));
      std::vector<std::u16string> texts;
      if (open == std::u16string_view::npos) texts.emplace_back(right);
      else texts = split_arguments(right);
      for (const std::u16string& t : texts) {
        Completion r = evaluate_in(*compile_expression(t), frame);
        if (r.failed()) return;
        initial.push_back(r.value);
      }
    }
    std::vector<int32_t> bounds;
    for (size_t i = open; i != std::u16string_view::npos && i < left.size();) {
      size_t close = left.find(u']', i);
      if (close == std::u16string_view::npos) return report_error(frame, message(MessageId::ArrayIndexWrong, name));
      std::vector<std::u16string> parts = split_arguments(left.substr(i + 1, close - i - 1));
      if (parts.empty()) parts.emplace_back();
      for (const std::u16string& part : parts) {
        if (part.empty()) {
          bounds.push_back(static_cast<int32_t>(initial.size()) - 1);
          continue;
        }
        Completion r = evaluate_in(*compile_expression(part), frame);
        if (r.failed()) return;
        Converted<double> d = to_double(r.value);
        std::optional<int32_t> bound = d.ok() ? VariableStore::declared_bound(*d) : std::nullopt;
        if (!bound) return report_error(frame, message(MessageId::ArrayIndexWrong, name));
        bounds.push_back(*bound);
      }
      i = left.find(u'[', close);
    }
    // A failed declaration may have been taken by EXCEPT already, which
    // leaves no error in the frame: the result says it.
    if (!m_store.declare_variable(frame, name, bounds) || frame.error) return;
    int32_t slot = frame.variable_names.find(name);
    if (slot < 0) return;
    Variable& var = frame.variables[slot];
    if (initial.size() > var.values.size()) return report_error(frame, message(MessageId::InitialValuesExceeded));
    for (size_t i = 0; i < initial.size(); ++i) var.values[i] = initial[i];
  }
}

std::u16string display_text(const Value& value) {
  switch (value.type()) {
    case VarType::Empty: return {};
    case VarType::Null: return u"NULL";
    case VarType::Error: return u"ERROR";
    case VarType::Object:
      return value.is_nothing() ? u"NOTHING" : u16(std::to_string(value.as_object()->identity()));
    default: {
      Converted<std::u16string> text = to_text(value);
      return text.ok() ? *text : std::u16string();
    }
  }
}

void Interpreter::run_function_body(CallFrame& frame, const FunctionShape& shape) {
  if (shape.code) return run_code(frame, *shape.code);
  // A body whose blocks do not nest (which the checks refuse) has no code.
  frame.pc = shape.flat.refused;
  int32_t at = shape.header + shape.flat.refused;
  report_error(frame, refusal_message(compiled(at), static_cast<StatementKind>(m_program.kinds[at])));
}

}  // namespace vesk

// Running a body's code (body_code.h): one loop over its instructions.
// Statements run in the order, and with the checks before each, that the
// flat runner gives them; an expression's instructions take their
// operands in the order the walk of the tree does, and each takes the
// common case inline and the general operation in its place otherwise.
#include <memory>
#include <new>
#include <utility>

#include "engine/runtime/before_statement.h"
#include "engine/runtime/body_code.h"
#include "engine/runtime/frame_host.h"
#include "engine/runtime/interpreter.h"
#include "engine/runtime/function_shape.h"
#include "engine/runtime/number_assignments.h"
#include "engine/runtime/stack_guard.h"
#include "engine/runtime/thread_run.h"
#include "engine/values/escapes.h"
#include "engine/values/fast_expression.h"
#include "engine/values/operator_semantics.h"
#include "support/text_search.h"

namespace vesk {

namespace {

// The frame names the code it runs while it runs it (a handler part that
// an error calls for runs in the same code), and the outer code after.
class RunningCode {
 public:
  RunningCode(CallFrame& frame, const BodyCode& body) : m_frame(frame), m_outer(frame.code) { frame.code = &body; }
  ~RunningCode() { m_frame.code = m_outer; }
  RunningCode(const RunningCode&) = delete;
  RunningCode& operator=(const RunningCode&) = delete;

 private:
  CallFrame& m_frame;
  const BodyCode* m_outer;
};

// The value registers of one run: as many as the code uses, on the stack
// for most bodies (a short body's call makes and drops no more than its
// own).
class Registers {
 public:
  explicit Registers(int32_t count) : m_count(count) {
    void* memory = m_few;
    if (count > k_few) memory = m_many = static_cast<Value*>(::operator new(sizeof(Value) * static_cast<size_t>(count)));
    m_values = static_cast<Value*>(memory);
    std::uninitialized_default_construct_n(m_values, static_cast<size_t>(count));
  }
  ~Registers() {
    std::destroy_n(m_values, static_cast<size_t>(m_count));
    ::operator delete(m_many);
  }
  Registers(const Registers&) = delete;
  Registers& operator=(const Registers&) = delete;
  Value* values() const { return m_values; }

 private:
  static constexpr int32_t k_few = 8;
  int32_t m_count;
  Value* m_values = nullptr;
  Value* m_many = nullptr;
  alignas(Value) unsigned char m_few[k_few * sizeof(Value)];
};

// The BuiltinBegin of the innermost built-in call whose arguments the
// instruction at [at] evaluates, or null. A call's arguments lie between
// its BuiltinBegin and its CallBuiltin (just before [c]), and nest.
const Instruction* builtin_around(const BodyCode& body, int32_t at) {
  for (int32_t i = at - 1; i >= 0; --i) {
    const Instruction& x = body.code[static_cast<size_t>(i)];
    if (x.op == Op::BuiltinBegin && at < x.c - 1) return &x;
  }
  return nullptr;
}

}  // namespace

void Interpreter::run_code(CallFrame& frame, const BodyCode& body, int32_t from, int32_t until,
                           int32_t* finally_level) {
  RunningCode running(frame, body);
  const bool part = until >= 0;
  const Instruction* const code = body.code.data();
  const int32_t* const entry = body.entry.data();
  const int32_t* const landing = body.landing.data();
  const BodyCode::Loop* const loops = body.loops.data();
  // The state of each FOR loop while it runs.
  ForPass few_passes[4];
  std::unique_ptr<ForPass[]> many_passes;
  ForPass* passes = few_passes;
  if (body.for_loops > 4)
    passes = (many_passes = std::make_unique<ForPass[]>(static_cast<size_t>(body.for_loops))).get();
  for (int32_t k = 0; k < body.for_loops; ++k) passes[k].active = false;
  Registers registers(body.registers);
  Value* const regs = registers.values();
  // The slot of each local that the code names, once found (-1 before).
  int32_t few_slots[16];
  std::unique_ptr<int32_t[]> many_slots;
  int32_t* local_slot = few_slots;
  if (body.locals > 16)
    local_slot = (many_slots = std::make_unique<int32_t[]>(static_cast<size_t>(body.locals))).get();
  // OPTIMIZATION: RESULT and the parameters sit where the frame's layout
  // puts them, found before the run.
  if (frame.layout != 0 && frame.layout == body.layout)
    std::copy_n(body.layout_slot.data(), body.locals, local_slot);
  else
    std::fill_n(local_slot, body.locals, -1);
  const int32_t* const local_of = body.local_of.data();
  FrameHost host(*this, frame);
  ThreadRun& run = thread_run(frame);
  const bool special_char = m_program.options.special_char;

  bool failed = false;             // the evaluation under way failed
  int32_t line = frame.statement();  // the statement it began at
  bool outer_mark = false;         // the byte-string mark outside it
  bool in_plain = true;            // the position under way runs as a plain statement
  // Where a loop goes on: its body, or behind its closer.
  auto pass_or_leave = [&](const BodyCode::Loop& loop, bool runs) __attribute__((always_inline)) {
    if (!runs) {
      if (loop.pass >= 0) passes[loop.pass].active = false;
      return loop.behind;
    }
    // Every pass keeps the main thread serving, also with an empty body.
    if (frame.slot == 0) service_between_statements();
    return loop.body;
  };

  // A condition's truth: the answer its comparison gave, else its value's
  // (a number's inline); false when it failed.
  int known_truth = -1;  // -1: none
  auto holds = [&](Value& v) __attribute__((always_inline)) {
    if (known_truth >= 0) {
      bool answer = known_truth != 0;
      known_truth = -1;
      return answer;
    }
    bool answer = !failed && (v.is(VarType::R8) ? v.as_r8() != 0 : is_true(v));
    v.clear();
    return answer;
  };
  // OPTIMIZATION: the local variable that name [n] of the code names,
  // null where the general read or write must decide. A local keeps its
  // slot for the frame's life, so the slot found once serves the rest of
  // this run. A name that is no local is remembered with the count of
  // the frame's names then (as -2 - count): it is looked for again once a
  // name was added (a recycled frame may hold variables behind its names).
  auto learn_local = [&](int32_t n) __attribute__((noinline)) -> Variable* {
    const NameRef& name = *body.names[n];
    Variable* var = VariableStore::hinted_local(frame, name);
    if (!var) {
      // The name's hint may be another frame's: the frame's names are
      // searched before the name counts as no local.
      int32_t found = m_store.local_variable(frame, name.name, &name);
      if (found >= 0 && static_cast<size_t>(found) < frame.variables.size()) var = frame.variables.data() + found;
    }
    local_slot[local_of[n]] = var ? static_cast<int32_t>(var - frame.variables.data())
                                  : -2 - frame.variable_count();
    return var;
  };
  auto local_variable = [&](int32_t n) __attribute__((always_inline)) -> Variable* {
    if (frame.error) return nullptr;  // as every lookup of a local
    int32_t slot = local_slot[local_of[n]];
    if (slot >= 0) return frame.variables.data() + slot;
    if (slot == -2 - frame.variable_count()) return nullptr;
    return learn_local(n);
  };
  auto local_scalar = [&](int32_t n) __attribute__((always_inline)) -> Value* {
    Variable* var = local_variable(n);
    return !var || var->is_array() ? nullptr : &var->values[0];
  };
  // [v] stored into [s]'s plain target: into the local's slot, else by
  // the general assignment; the register is let go.
  auto store_in_target = [&](const CompiledStatement& s, Value& v) {
    if (Value* slot = VariableStore::hinted_local_scalar(frame, *s.target_expr->root->name)) *slot = std::move(v);
    else assign(frame, s, v);
    v.clear();
  };
  // An evaluation's last steps on its value [v] (Finish, ArgEnd): a
  // failure is reported, a string gets its escapes and a number its
  // rounding.
  auto finish_value = [&](bool put_back_mark, Value& v) __attribute__((always_inline)) {
    if (put_back_mark) run.byte_string_mark = outer_mark;
    if (!failed && frame.statement() == line && (!v.is_string() || v.string_escape_free())) {
      // The last steps that a number needs; no other value but a string
      // not yet looked at for escapes has any.
      if (v.is(VarType::R8) && !survives_rounding(v.as_r8())) v.set_r8(round_number(v.as_r8()));
    } else {
      Completion r = finish_evaluation(std::move(v), failed, static_cast<size_t>(line), host);
      v = std::move(r.value);
      failed = r.failed();
    }
  };
  // A local's value as an operand: in its slot, or read the general way
  // into [spill].
  auto operand_local = [&](int32_t n, Value& spill) __attribute__((always_inline)) -> const Value* {
    if (const Value* v = local_scalar(n)) {
      if (frame.exit) failed = true;
      return v;
    }
    spill = host.read_name(*body.names[n], {});
    if (frame.error || frame.exit) failed = true;
    return &spill;
  };

  // A binary instruction's operands: a register, a constant or a local
  // (the modes, body_code.h).
  const Value* left = nullptr;
  const Value* right = nullptr;
  auto binary_operands = [&](const Instruction& i, const Value*& l, const Value*& r) __attribute__((always_inline)) {
    l = &regs[i.a];
    if (i.modes & k_left_local) l = operand_local(i.c, regs[i.a]);
    else if (i.modes & k_left_constant) l = &body.constants[i.c];
    r = &regs[i.b];
    if (i.modes & k_right_local) r = operand_local(i.b, regs[i.a + 1]);
    else if (i.modes & k_right_constant) r = &body.constants[i.b];
  };

  // The element of a local array that an ElementTry or ElementStoreTry
  // names, its indices local doubles or constants in place; null when the
  // general instructions behind it must decide, before anything happened.
  auto element_in_place = [&](const Instruction& i) __attribute__((always_inline)) -> Value* {
    if (frame.exit) return nullptr;
    auto index = [&](bool constant, int32_t x) -> const Value* {
      const Value* v = constant ? &body.constants[x] : local_scalar(x);
      return v && v->is(VarType::R8) ? v : nullptr;
    };
    const Value* first = index(i.modes & k_left_constant, i.c);
    if (!first) return nullptr;
    if (!(i.modes & k_right_operand)) return fast_element(local_variable(i.k), first->as_r8());
    const Value* second = index(i.modes & k_right_constant, i.b);
    if (!second) return nullptr;
    return fast_element(local_variable(i.k), first->as_r8(), second->as_r8());
  };

  // A HashTry's or HashStoreTry's element: when no local variable has the
  // name and it names a hash table (VariableStore::hinted_hash), read into
  // register [i.a] (with the indices' failure saved there), or [i.a]
  // stored, as Element and AssignElement would; false when the general
  // instructions must decide, before anything happened. (Out of line: the
  // lock's scope stays in here.)
  auto hash_element = [&](const Instruction& i, bool store) __attribute__((noinline)) -> bool {
    if (local_variable(i.k)) return false;
    const NameRef& name = *body.names[i.k];
    std::unique_lock<std::recursive_mutex> lock(m_store.global_lock(), std::defer_lock);
    TSZHash* table = m_store.hinted_hash(frame, name, lock, true);
    if (!table) return false;
    if (store) {
      m_store.write_hash(frame, *table, regs[i.b], regs[i.a]);
    } else {
      bool before = regs[i.a].as_r8() != 0;
      regs[i.a] = m_store.read_hash(frame, *table, regs[i.b]);
      failed = before || frame.error || frame.exit;
    }
    return true;
  };

  // A binary instruction's operands that are not two doubles: by the
  // semantics module. (Out of line: the loop keeps its registers.)
  auto binary_by_values = [&](const Instruction& i, const Value* l, const Value* r) __attribute__((noinline)) {
    Value lv = l == &regs[i.a] ? std::move(regs[i.a]) : *l;
    Value rv = r == &regs[i.b] && !(i.modes & k_right_operand) ? std::move(regs[i.b]) : *r;
    regs[i.a] = gather(binary_value(*body.nodes[i.k], std::move(lv), std::move(rv), host), failed);
    regs[i.a + 1].clear();
  };

  // A built-in call whose arguments the code evaluates: the position
  // where they ended before the call (a stop, a failure), -1 while they go
  // on. The call consumes it before any outer call's argument can end.
  int32_t arguments_ended_at = -1;
  // The built-in call with handed [arguments] that BuiltinBegin [begin]
  // started, into its register with the failure saved there.
  // [through]: the last register let go after it.
  auto call_with_arguments = [&](const Instruction& begin, const HandedArguments& arguments, int32_t through) {
    Value& saved = regs[begin.a];
    int32_t before = static_cast<int32_t>(saved.as_r8());
    run.byte_string_mark = (before & 2) != 0;
    Completion c = CallPath::seen_by_caller(
        frame, m_library->call_handed(*this, *body.calls[begin.k], frame, arguments));
    for (int32_t r = begin.a + 1; r <= through; ++r) regs[r].clear();
    saved = std::move(c.value);
    failed = (before & 1) != 0 || c.failed();
  };

  // OPTIMIZATION: each instruction goes on to the next one's code by one
  // indirect jump through the table of their labels (GCC's labels as
  // values), not by a loop around a switch.
  static const void* const k_labels[] = {
#define INSTRUCTION(name, operands) &&op_##name,
#include "engine/runtime/instructions.def"
#undef INSTRUCTION
  };
  const Instruction* current = code;
#define VESK_NEXT                                        \
  do {                                                   \
    current = code + ip;                                 \
    goto* k_labels[static_cast<size_t>(current->op)];    \
  } while (false)
#define in (*current)
  // Where a statement may begin: an EXCEPT that took an error or skipped
  // its handler has moved the counter, and the code goes on behind it.
#define VESK_FOLLOW_EXCEPT                                                               \
  if (frame.resumed) [[unlikely]] {                                                      \
    frame.resumed = false;                                                               \
    ip = frame.leave_to >= 0 ? std::exchange(frame.leave_to, -1) : landing[frame.pc + 1]; \
    VESK_NEXT;                                                                           \
  }

  frame.pc = from;
  int32_t ip = entry[from > 1 ? from : 0];
  for (;;) {
    try {
      VESK_NEXT;

          // --- statements ---
          op_Statement:
            VESK_FOLLOW_EXCEPT;
            if (part) [[unlikely]] {
              if (in.k >= until) {
                frame.pc = in.k;
                return;
              }
              if (finally_level) {
                *finally_level = std::max(*finally_level, m_run.stop_level());
                m_run.set_stop_level(0);
              }
            }
            frame.pc = in.k;
            line = frame.statement();
            failed = false;
            in_plain = body.plain[in.k] != 0;
            if (!before_statement(frame)) return;
            ++ip;
            VESK_NEXT;
          op_Jump:
            ip = in.k;
            VESK_NEXT;
          op_Branch:
            // A failed condition has stopped the run or left the frame: the
            // next statement's checks end the body.
            if (known_truth < 0 && failed) {
              regs[in.a].clear();
              ip = in.k;
            } else {
              ip = holds(regs[in.a]) ? in.b : in.c;
            }
            VESK_NEXT;
          op_Plain:
            run_statement(frame, *body.statements[in.k]);
            ++ip;
            VESK_NEXT;
          op_FastAssign:
            ip = run_fast_assign(frame, *body.statements[in.k]) ? in.c : ip + 1;
            VESK_NEXT;
          op_AppendTry:
            // NAME = NAME + operand on a local string: appended in place.
            {
              const CompiledStatement& s = *body.statements[in.k];
              const Value* target = VariableStore::hinted_local_scalar(frame, *s.target_expr->root->name);
              ip = (!target || target->is_string()) && run_append(frame, s) ? in.c : ip + 1;
            }
            VESK_NEXT;
          op_Assign: {
            if (failed || frame.statement() != line) {
              ++ip;
              VESK_NEXT;
            }
            store_in_target(*body.statements[in.k], regs[in.a]);
            ++ip;
            VESK_NEXT;
          }
          op_AssignGuard:
            ip = failed || frame.statement() != line ? in.k : ip + 1;
            VESK_NEXT;
          op_ElementStoreTry: {
            // After the guard: the value is there and did not fail.
            if (Value* element = element_in_place(in)) {
              *element = std::move(regs[in.a]);
              ip += element_skip(in);
              VESK_NEXT;
            }
            ++ip;
            VESK_NEXT;
          }
          op_HashStoreTry:
            // After the guard and the index: the value did not fail.
            if (hash_element(in, true)) {
              regs[in.a].clear();
              regs[in.b].clear();
              ip += 2;
              VESK_NEXT;
            }
            ++ip;
            VESK_NEXT;
          op_AssignElement: {
            const NameRef& name = *body.statements[in.k]->target_expr->root->name;
            std::span<const Value> indices(regs + in.b, static_cast<size_t>(in.c));
            if (Value* element = VariableStore::hinted_local_element(frame, name, indices))
              *element = std::move(regs[in.a]);
            else
              write_indexed(frame, name, indices, regs[in.a]);
            for (int32_t r = in.a; r <= in.a + in.c; ++r) regs[r].clear();
            ++ip;
            VESK_NEXT;
          }
          op_ModuleCallTry:
            if (const CompiledStatement& s = *body.statements[in.k]; names_object_member(s, frame)) {
              run_statement(frame, s);
              ip = in.c;
              VESK_NEXT;
            }
            ++ip;
            VESK_NEXT;
          op_Discard:
            regs[in.a].clear();
            ++ip;
            VESK_NEXT;
          op_LoopGuard:
            ip = frame.error || m_run.stopped() ? pass_or_leave(loops[in.b], false) : ip + 1;
            VESK_NEXT;
          op_PassEnd:
            VESK_FOLLOW_EXCEPT;
            in_plain = false;
            if (pass_stops(frame)) {
              ip = pass_or_leave(loops[in.b], false);
              VESK_NEXT;
            }
            frame.pc = in.k;
            line = frame.statement();
            failed = false;
            ++ip;
            VESK_NEXT;
          op_ForStart: {
            const BodyCode::Loop& loop = loops[in.a];
            ForPass& pass = passes[loop.pass];
            pass.active = for_start(frame, *body.statements[in.k], pass);
            // A failed start goes on at the next statement, the first of
            // the body, as any statement that failed does.
            if (!pass.active) ip = entry[in.k + 1];
            else ip = pass_or_leave(loop, !frame.error && !m_run.stopped() && for_test(frame, pass));
            VESK_NEXT;
          }
          op_ForNext: {
            VESK_FOLLOW_EXCEPT;
            const BodyCode::Loop& loop = loops[in.a];
            ForPass& pass = passes[loop.pass];
            if (!pass.active) {  // its FOR did not start: a plain statement
              ++ip;
              VESK_NEXT;
            }
            frame.pc = in.k;
            in_plain = false;
            if (pass_stops(frame)) {
              ip = pass_or_leave(loop, false);
              VESK_NEXT;
            }
            ip = pass_or_leave(loop, for_step(frame, *body.statements[loop.head], pass));
            VESK_NEXT;
          }
          op_WhileTest:
            ip = pass_or_leave(loops[in.b], holds(regs[in.a]));
            VESK_NEXT;
          op_UntilTest: {
            bool known = known_truth >= 0;
            bool answer = holds(regs[in.a]);
            ip = pass_or_leave(loops[in.b], (known || !failed) && !answer && !frame.error && !m_run.stopped());
            VESK_NEXT;
          }
          op_RepeatStart:
            ip = pass_or_leave(loops[in.b], !frame.error && !m_run.stopped());
            VESK_NEXT;
          op_Select: {
            int32_t start = choose_case(frame, *body.statements[in.k]);
            // The part behind the chosen CASE or DEFAULT, or behind the SELEND.
            ip = start < 0 ? entry[frame.pc + 1] : landing[start + 1];
            VESK_NEXT;
          }
          op_Leave: {
            run_break(frame, *body.statements[in.k], in.b);
            frame.resumed = false;  // a FINALLY part ran: the counter is put back by the blocks
            int32_t position = 0;
            ip = leave_blocks(frame, body, in.k, position);
            if (ip < 0) return;
            if (part && (position < from || position >= until)) [[unlikely]] {
              // Out of the EXCEPT part being run: the code around goes on
              // there once the error is taken.
              frame.leave_to = ip;
              return;
            }
            VESK_NEXT;
          }
          op_Return:
            VESK_FOLLOW_EXCEPT;
            return;

          // --- expressions ---
          op_Begin:
            // The byte-string mark belongs to one evaluation (it has calls).
            outer_mark = run.byte_string_mark;
            run.byte_string_mark = false;
            ++ip;
            VESK_NEXT;
          op_Constant: {
            const Value& constant = body.constants[in.k];
            if (constant.is(VarType::R8)) regs[in.a].set_r8(constant.as_r8());
            else regs[in.a] = constant;
            ++ip;
            VESK_NEXT;
          }
          op_Local: {
            const Value* v = operand_local(in.k, regs[in.a]);
            if (v->is(VarType::R8)) regs[in.a].set_r8(v->as_r8());
            else if (v != &regs[in.a]) regs[in.a] = *v;
            ++ip;
            VESK_NEXT;
          }
          op_PartBegin:
            if (in.b) regs[in.a] = Value::r8(failed ? 1 : 0);
            failed = false;
            ++ip;
            VESK_NEXT;
          op_PartEnd: {
            if (failed) {
              ip = in.k;
              VESK_NEXT;
            }
            Value& v = regs[in.a];
            if (v.is_string() && !v.string_escape_free() && holds_escape_mark(v.as_string()))
              v = Value::string(expand_escapes(v.as_string(), special_char));
            ++ip;
            VESK_NEXT;
          }
          op_ElementTry:
            if (const Value* element = element_in_place(in)) {
              if (element->is(VarType::R8)) regs[in.a].set_r8(element->as_r8());
              else regs[in.a] = *element;
              ip += element_skip(in);
              VESK_NEXT;
            }
            ++ip;
            VESK_NEXT;
          op_HashTry:
            if (hash_element(in, false)) {
              regs[in.b].clear();
              ip += 2;
              VESK_NEXT;
            }
            ++ip;
            VESK_NEXT;
          op_Element: {
            bool before = regs[in.a].as_r8() != 0;
            const NameRef& name = *body.names[in.k];
            std::span<const Value> indices(regs + in.b, static_cast<size_t>(in.c));
            if (const Value* element = VariableStore::declared_element(local_variable(in.k), indices)) {
              regs[in.a] = *element;
              failed = before || frame.exit;
            } else {
              regs[in.a] = host.read_name(name, indices);
              failed = before || frame.error || frame.exit;
            }
            for (int32_t r = in.b; r < in.b + in.c; ++r) regs[r].clear();
            ++ip;
            VESK_NEXT;
          }
          op_PartFailed:
            if (!in.b) regs[in.a] = Value::byte(0);
            failed = true;
            ip = in.k;
            VESK_NEXT;
          op_Subtree:
            regs[in.a] = gather(evaluate_node(*body.nodes[in.k], host), failed);
            ++ip;
            VESK_NEXT;
          op_Call: {
            {
              // The host's completion has looked at the frame after the call.
              regs[in.a] = gather(host.call(*body.calls[in.k]), failed);
            }
            ++ip;
            VESK_NEXT;
          }
          op_BuiltinBegin: {
            // The checks of the call path and of the built-in before its
            // arguments; where any says no, or the site reaches a user
            // function, the general call decides as it always does.
            const CallSite& site = *body.calls[in.k];
            bool reaches_builtin = false;
            if (const SiteTarget* target = remembered_target(site, frame)) [[likely]] {
              reaches_builtin = target->function < 0;
            } else {
              Interpreter::SiteScratch scratch;
              reaches_builtin = site_target(site, frame, scratch).function < 0;
            }
            if (!reaches_builtin || !StackGuard(run).ok() || !m_run.should_continue(frame) ||
                frame.statement() != line || !builtin_may_start(frame)) [[unlikely]] {
              regs[in.a] = gather(host.call(site), failed);
              ip = in.c;
              VESK_NEXT;
            }
            regs[in.a].set_r8((failed ? 1 : 0) + (run.byte_string_mark ? 2 : 0));
            failed = false;
            ++ip;
            VESK_NEXT;
          }
          op_ArgBegin:
            if ((in.modes & k_stop_check) && (m_run.stop_pending() || m_run.stopped())) [[unlikely]] {
              arguments_ended_at = in.b;
              ip = in.k;
              VESK_NEXT;
            }
            // Each argument is an evaluation of its own, with its own mark.
            run.byte_string_mark = false;
            ++ip;
            VESK_NEXT;
          op_ArgEnd: {
            Value& v = regs[in.a];
            if (!(in.modes & k_finished)) finish_value(false, v);
            if (failed || frame.error ||
                ((in.modes & k_checked) && !m_library->accept(*this, *body.calls[code[in.k].k], frame, in.b, v)))
                [[unlikely]] {
              arguments_ended_at = in.b;
              ip = in.k;
              VESK_NEXT;
            }
            ++ip;
            VESK_NEXT;
          }
          op_CallBuiltin: {
            HandedArguments arguments{regs + in.b, in.c, true, false};
            if (arguments_ended_at >= 0) {
              arguments.count = std::exchange(arguments_ended_at, -1);
              arguments.complete = false;
            }
            // The BuiltinBegin that started the call names the site too.
            call_with_arguments(in, arguments, in.a + in.c);
            ++ip;
            VESK_NEXT;
          }
          op_Negate: {
            Value& v = regs[in.a];
            if (v.is(VarType::R8)) v.set_r8(number_negation(v.as_r8()));
            else v = gather(negated_value(v), failed);
            ++ip;
            VESK_NEXT;
          }
          op_Not:
            regs[in.a] = gather(not_value(regs[in.a], host), failed);
            ++ip;
            VESK_NEXT;
          // The binary operators, one instruction each (the operator a
          // constant where it runs): two doubles inline, anything else by
          // the semantics module.
#define BINARY(token)                                                                                  \
  op_Binary##token:                                                                                    \
    binary_operands(in, left, right);                                                                  \
    if (left->is(VarType::R8) && right->is(VarType::R8)) {                                             \
      double out = 0;                                                                                  \
      switch (number_binary(TokenKind::token, left->as_r8(), right->as_r8(), out)) {                   \
        case NumberAnswer::Number: VESK_NUMBER(out);                                                   \
        case NumberAnswer::Holds: VESK_TRUTH(true);                                                    \
        case NumberAnswer::Fails: VESK_TRUTH(false);                                                   \
        case NumberAnswer::Other:                                                                      \
          if (TokenKind::token == TokenKind::Mod && number_remainder(left->as_r8(), right->as_r8(), out)) \
            VESK_NUMBER(out);                                                                          \
          break;                                                                                       \
      }                                                                                                \
    }                                                                                                  \
    goto binary_general;
// A number answer: into the assignment's target local, rounded, when it
// is the last step of an assignment without calls and nothing failed or
// moved the counter (an error a TRY took) (past the FinishStore, which
// would do the same), else into the register.
#define VESK_NUMBER(number)                                          \
  do {                                                               \
    if ((in.modes & k_store_target) && !failed && frame.statement() == line) \
      if (Value* target = local_scalar(code[ip + 1].c)) {            \
        target->set_r8(finish_number(number));                       \
        ip += 2;                                                     \
        VESK_NEXT;                                                   \
      }                                                              \
    regs[in.a].set_r8(number);                                       \
    ++ip;                                                            \
    VESK_NEXT;                                                       \
  } while (false)
// A comparison's truth: straight to the test when it is a condition's
// last step (past the Finish, which has nothing to do), else a value.
#define VESK_TRUTH(holds)                          \
  if ((in.modes & k_truth_only) && !failed) {     \
    known_truth = (holds) ? 1 : 0;                 \
    ip += 2;                                       \
    VESK_NEXT;                                     \
  }                                                \
  regs[in.a] = (holds) ? m_store.true_value() : m_store.false_value(); \
  ++ip;                                            \
  VESK_NEXT
#include "engine/runtime/binary_instructions.def"
#undef VESK_TRUTH
#undef VESK_NUMBER
#undef BINARY
          binary_general:
            binary_by_values(in, left, right);
            ++ip;
            VESK_NEXT;
          op_Logical:
            regs[in.a] = gather(logical_value(body.nodes[in.k]->binary, regs[in.a], regs[in.b], host), failed);
            regs[in.b].clear();
            ++ip;
            VESK_NEXT;
          op_Finish:
            finish_value(in.b != 0, regs[in.a]);
            ++ip;
            VESK_NEXT;
          op_FinishStore: {
            Value& v = regs[in.a];
            ++ip;
            finish_value(in.b != 0, v);
            if (failed) VESK_NEXT;
            // Into a local's slot (a number in place), else by the general
            // assignment.
            if (Value* slot = local_scalar(in.c)) {
              if (v.is(VarType::R8)) {
                slot->set_r8(v.as_r8());
              } else {
                *slot = std::move(v);
                v.clear();
              }
              VESK_NEXT;
            }
            assign(frame, *body.statements[in.k], v);
            v.clear();
            VESK_NEXT;
          }
          op_Evaluate: {
            {
              Completion r = evaluate_in(*body.expressions[in.k], frame, in.b != 0);
              regs[in.a] = std::move(r.value);
              failed = r.failed();
            }
            ++ip;
            VESK_NEXT;
          }
#undef in
#undef VESK_FOLLOW_EXCEPT
#undef VESK_NEXT
    } catch (const std::exception& e) {
      arguments_ended_at = -1;
      // An exception out of a built-in's argument fails that call, as one
      // out of the call's own evaluation of it would; the expression goes on.
      if (const Instruction* begin = builtin_around(body, static_cast<int32_t>(current - code))) {
        bool taken = false;
        try {
          call_with_arguments(*begin, HandedArguments{regs + begin->a + 1, 0, false, true}, body.registers - 1);
          taken = true;
        } catch (const std::exception&) {
        }
        if (taken) {
          ip = begin->c;
          continue;
        }
      }
      report_exception(frame, e);
      for (int32_t r = 0; r < body.registers; ++r) regs[r].clear();
      ip = in_plain ? landing[frame.pc + 1] : entry[frame.pc + 1];
    }
  }
}

}  // namespace vesk

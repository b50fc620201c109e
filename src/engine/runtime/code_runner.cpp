// Running a body's code (body_code.h): one loop over its instructions.
// Statements run in the order, and with the checks before each, that the
// flat runner gives them; an expression's instructions take their
// operands in the order the walk of the tree does, and each takes the
// common case inline and the general operation in its place otherwise.
#include <memory>

#include "engine/runtime/before_statement.h"
#include "engine/runtime/body_code.h"
#include "engine/runtime/frame_host.h"
#include "engine/runtime/interpreter.h"
#include "engine/runtime/thread_run.h"
#include "engine/values/escapes.h"
#include "engine/values/operator_semantics.h"
#include "support/text_search.h"

namespace vesk {

void Interpreter::run_code(CallFrame& frame, const BodyCode& body) {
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
  Value few_registers[8];
  std::unique_ptr<Value[]> many_registers;
  Value* regs = few_registers;
  if (body.registers > 8)
    regs = (many_registers = std::make_unique<Value[]>(static_cast<size_t>(body.registers))).get();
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

  frame.pc = 1;
  int32_t ip = entry[0];
  for (;;) {
    try {
      for (;;) {
        const Instruction& in = code[ip];
        switch (in.op) {
          // --- statements ---
          case Op::Statement:
            frame.pc = in.k;
            line = frame.statement();
            failed = false;
            in_plain = body.plain[in.k] != 0;
            if (!before_statement(frame)) return;
            ++ip;
            break;
          case Op::Jump:
            ip = in.k;
            break;
          case Op::Branch:
            // A failed condition has stopped the run or left the frame: the
            // next statement's checks end the body.
            if (failed) ip = in.k;
            else ip = is_true(regs[in.a]) ? in.b : in.c;
            regs[in.a].clear();
            break;
          case Op::Plain:
            run_statement(frame, *body.statements[in.k]);
            ++ip;
            break;
          case Op::AppendTry:
            // NAME = NAME + operand on a local string: appended in place.
            ip = run_append(frame, *body.statements[in.k]) ? in.c : ip + 1;
            break;
          case Op::Assign: {
            if (failed || frame.statement() != line) {
              ++ip;
              break;
            }
            const CompiledStatement& s = *body.statements[in.k];
            if (Value* slot = VariableStore::hinted_local_scalar(frame, *s.target_expr->root->name))
              *slot = std::move(regs[in.a]);
            else assign(frame, s, regs[in.a]);
            regs[in.a].clear();
            ++ip;
            break;
          }
          case Op::AssignGuard:
            ip = failed || frame.statement() != line ? in.k : ip + 1;
            break;
          case Op::AssignElement: {
            const NameRef& name = *body.statements[in.k]->target_expr->root->name;
            std::span<const Value> indices(regs + in.b, static_cast<size_t>(in.c));
            if (Value* element = VariableStore::hinted_local_element(frame, name, indices)) {
              *element = std::move(regs[in.a]);
            } else {
              std::unique_lock<std::recursive_mutex> lock(m_store.global_lock(), std::defer_lock);
              TSZHash* table = indices.size() == 1 ? m_store.hinted_hash(frame, name, lock) : nullptr;
              if (table) m_store.write_hash(frame, *table, indices[0], regs[in.a]);
              else m_store.write(frame, name.name, indices, regs[in.a], false, false, &name.slot_hint);
            }
            for (int32_t r = in.a; r <= in.a + in.c; ++r) regs[r].clear();
            ++ip;
            break;
          }
          case Op::Discard:
            regs[in.a].clear();
            ++ip;
            break;
          case Op::LoopGuard:
            ip = frame.error || m_stopped ? pass_or_leave(loops[in.b], false) : ip + 1;
            break;
          case Op::PassEnd:
            in_plain = false;
            if (frame.exit || m_stopped || m_stop_pending > 0 || frame.error || frame.break_count > 0) {
              ip = pass_or_leave(loops[in.b], false);
              break;
            }
            frame.pc = in.k;
            line = frame.statement();
            failed = false;
            ++ip;
            break;
          case Op::ForStart: {
            const BodyCode::Loop& loop = loops[in.a];
            ForPass& pass = passes[loop.pass];
            pass.active = for_start(frame, *body.statements[in.k], pass);
            // A failed start goes on by one, as the nested runner does.
            if (!pass.active) ip = entry[in.k + 1];
            else ip = pass_or_leave(loop, !frame.error && !m_stopped && for_test(frame, pass));
            break;
          }
          case Op::ForNext: {
            const BodyCode::Loop& loop = loops[in.a];
            ForPass& pass = passes[loop.pass];
            if (!pass.active) {  // its FOR did not start: a plain statement
              ++ip;
              break;
            }
            frame.pc = in.k;
            in_plain = false;
            if (frame.exit || m_stopped || m_stop_pending > 0 || frame.error || frame.break_count > 0) {
              ip = pass_or_leave(loop, false);
              break;
            }
            for_advance(frame, *body.statements[loop.head], pass);
            ip = pass_or_leave(loop, !frame.error && !m_stopped && for_test(frame, pass));
            break;
          }
          case Op::WhileTest: {
            bool holds = !failed && is_true(regs[in.a]);
            regs[in.a].clear();
            ip = pass_or_leave(loops[in.b], holds);
            break;
          }
          case Op::UntilTest: {
            bool holds = !failed && is_true(regs[in.a]);
            regs[in.a].clear();
            ip = pass_or_leave(loops[in.b], !failed && !holds && !frame.error && !m_stopped);
            break;
          }
          case Op::RepeatStart:
            ip = pass_or_leave(loops[in.b], !frame.error && !m_stopped);
            break;
          case Op::Select: {
            int32_t start = choose_case(frame, *body.statements[in.k]);
            // The part behind the chosen CASE or DEFAULT, or behind the SELEND.
            ip = start < 0 ? entry[frame.pc + 1] : landing[start + 1];
            break;
          }
          case Op::Return:
            return;

          // --- expressions ---
          case Op::Begin:
            // The byte-string mark belongs to one evaluation (it has calls).
            outer_mark = run.byte_string_mark;
            run.byte_string_mark = false;
            ++ip;
            break;
          case Op::Constant: {
            const Value& constant = body.constants[in.k];
            if (constant.is(VarType::R8)) regs[in.a].set_r8(constant.as_r8());
            else regs[in.a] = constant;
            ++ip;
            break;
          }
          case Op::Local: {
            const NameRef& name = *body.names[in.k];
            if (const Value* v = VariableStore::hinted_local_scalar(frame, name)) {
              if (v->is(VarType::R8)) regs[in.a].set_r8(v->as_r8());
              else regs[in.a] = *v;
              if (frame.exit) failed = true;
            } else {
              regs[in.a] = host.read_name(name, {});
              if (frame.error || frame.exit) failed = true;
            }
            ++ip;
            break;
          }
          case Op::PartBegin:
            if (in.b) regs[in.a] = Value::r8(failed ? 1 : 0);
            failed = false;
            ++ip;
            break;
          case Op::PartEnd: {
            if (failed) {
              ip = in.k;
              break;
            }
            Value& v = regs[in.a];
            if (v.is_string() && !v.string_escape_free() && holds_escape_mark(v.as_string()))
              v = Value::string(expand_escapes(v.as_string(), special_char));
            ++ip;
            break;
          }
          case Op::Element: {
            bool before = regs[in.a].as_r8() != 0;
            const NameRef& name = *body.names[in.k];
            std::span<const Value> indices(regs + in.b, static_cast<size_t>(in.c));
            if (const Value* element = VariableStore::hinted_local_element(frame, name, indices)) {
              regs[in.a] = *element;
              failed = before || frame.exit;
            } else {
              regs[in.a] = host.read_name(name, indices);
              failed = before || frame.error || frame.exit;
            }
            for (int32_t r = in.b; r < in.b + in.c; ++r) regs[r].clear();
            ++ip;
            break;
          }
          case Op::PartFailed:
            if (!in.b) regs[in.a] = Value::byte(0);
            failed = true;
            ip = in.k;
            break;
          case Op::Subtree:
            regs[in.a] = evaluate_node(*body.nodes[in.k], host, failed);
            ++ip;
            break;
          case Op::Call: {
            bool call_failed = false;
            regs[in.a] = host.call(*body.calls[in.k], call_failed);
            if (call_failed || frame.error || frame.exit) failed = true;
            ++ip;
            break;
          }
          case Op::Negate: {
            Value& v = regs[in.a];
            if (v.is(VarType::R8)) v.set_r8(number_negation(v.as_r8()));
            else v = negated_value(v, failed);
            ++ip;
            break;
          }
          case Op::Not:
            regs[in.a] = not_value(regs[in.a], host, failed);
            ++ip;
            break;
          case Op::Binary: {
            Value& left = regs[in.a];
            Value& right = regs[in.b];
            const ExprNode& node = *body.nodes[in.k];
            if (left.is(VarType::R8) && right.is(VarType::R8)) {
              double out = 0;
              switch (number_binary(node.binary, left.as_r8(), right.as_r8(), out)) {
                case NumberAnswer::Number: left.set_r8(out); ++ip; continue;
                case NumberAnswer::Holds: left = m_store.true_value(); ++ip; continue;
                case NumberAnswer::Fails: left = m_store.false_value(); ++ip; continue;
                case NumberAnswer::Other:
                  if (node.binary == TokenKind::Mod && number_remainder(left.as_r8(), right.as_r8(), out)) {
                    left.set_r8(out);
                    ++ip;
                    continue;
                  }
                  break;
              }
            }
            left = binary_value(node, std::move(left), std::move(right), host, failed);
            right.clear();
            ++ip;
            break;
          }
          case Op::Logical:
            regs[in.a] = logical_value(body.nodes[in.k]->binary, regs[in.a], regs[in.b], host, failed);
            regs[in.b].clear();
            ++ip;
            break;
          case Op::Finish: {
            if (in.b) run.byte_string_mark = outer_mark;
            Value& v = regs[in.a];
            if (!failed && !v.is_string() && frame.statement() == line) {
              // The last steps that a number needs; no other value but a
              // string has any.
              if (v.is(VarType::R8) && !survives_rounding(v.as_r8())) v.set_r8(round_number(v.as_r8()));
            } else {
              EvalResult r = finish_evaluation(std::move(v), failed, static_cast<size_t>(line), host);
              v = std::move(r.value);
              failed = r.failed;
            }
            ++ip;
            break;
          }
          case Op::Evaluate: {
            EvalResult r = evaluate_in(*body.expressions[in.k], frame, in.b != 0);
            regs[in.a] = std::move(r.value);
            failed = r.failed;
            ++ip;
            break;
          }
        }
      }
    } catch (const std::exception& e) {
      report_exception(frame, e);
      for (int32_t r = 0; r < body.registers; ++r) regs[r].clear();
      ip = in_plain ? landing[frame.pc + 1] : entry[frame.pc + 1];
    }
  }
}

}  // namespace vesk

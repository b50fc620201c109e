// Number assignments by their plans, inline where each runner takes them
// first: false when the plans gave up, before anything happened.
#pragma once

#include "engine/runtime/interpreter.h"
#include "engine/values/fast_expression.h"
#include "engine/values/variable_store.h"

namespace vesk {

// OPTIMIZATION: N = N op literal, the commonest of all, inline: the
// target's slot is found once, for the read and the write. False when it
// is no local double or the chain gave up (nothing happened then).
[[gnu::always_inline]] inline bool Interpreter::run_self_chain(CallFrame& frame, const CompiledStatement& s) {
  Value* slot = VariableStore::hinted_local_scalar(frame, *s.target_expr->root->name);
  if (frame.exit || !slot || !slot->is(VarType::R8)) return false;
  double number = slot->as_r8();
  bool truth = false;
  FastOutcome outcome = run_chain(*s.expr->fast, number, truth);  // before [number] is read
  return store_plan_answer(slot, outcome, number, truth);
}

// The same for a plan that reads its target at another step ("T = T + I
// * 2"): the slot that step read is the one written. When it gives up, the
// number assignment's own plan would give up alike.
[[gnu::always_inline]] inline bool Interpreter::run_target_step(CallFrame& frame, const CompiledStatement& s) {
  if (frame.exit) return false;
  Value* slot = nullptr;
  double number = 0;
  bool truth = false;
  FastOutcome outcome =
      run_fast_steps_keeping(*s.expr->fast, frame, number, truth, static_cast<size_t>(s.target_step), slot);
  return store_plan_answer(slot, outcome, number, truth);
}

// A number assignment that reads its own target, by its plan.
[[gnu::always_inline]] inline bool Interpreter::run_fast_assign(CallFrame& frame, const CompiledStatement& s) {
  if (s.self_chain) return run_self_chain(frame, s);
  return s.target_step >= 0 && run_target_step(frame, s);
}

}  // namespace vesk

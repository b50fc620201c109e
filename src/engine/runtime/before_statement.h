// The checks before every statement, inline where each runner takes them.
#pragma once

#include "engine/runtime/interpreter.h"

namespace vesk {

// What comes before every statement: the window messages and the calls
// handed over (main script), the pause or a thread's suspension, the
// events, and the stop. False when the statement is not to run.
[[gnu::always_inline]] inline bool Interpreter::before_statement(CallFrame& frame) {
  if (frame.slot == 0) service_between_statements();
  // OPTIMIZATION: one read tells that no call waits, no event, no pause, no
  // suspension and no stop; then only the frame's own state is left.
  if (m_attention.quiet()) [[likely]]
    return !(frame.exit || frame.break_count > 0 || frame.continue_count > 0);
  return look_before_statement(frame);
}

}  // namespace vesk

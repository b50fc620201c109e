// The checks before every statement, inline where each runner takes them.
#pragma once

#include "engine/runtime/interpreter.h"

namespace vesk {

// What comes before every statement: the window messages and the calls
// handed over (main script), the pause or a thread's suspension, and the
// stop. False when the statement is not to run.
[[gnu::always_inline]] inline bool Interpreter::before_statement(CallFrame& frame) {
  if (frame.slot == 0) {
    service_between_statements();
    if (m_output.may_pause() && m_output.paused() && !m_run.stop_pending()) wait_while_paused();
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

}  // namespace vesk

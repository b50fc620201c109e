// Stand-ins for the engine's COM entry points until the member chains land:
// a failed step reports "COM_Error:" + text; an event handler does not run.
#include "engine/runtime/interpreter.h"

namespace vesk {

Value Interpreter::com_failed(CallFrame& frame, const MemberOutcome& outcome) {
  set_com_error_code(outcome.code);
  report_error(frame, u"COM_Error:" + outcome.error);
  return Value::i4(k_err_value);
}

void Interpreter::run_event_handler(CallFrame&, int32_t, int32_t, std::vector<Value>&) {}

}  // namespace vesk

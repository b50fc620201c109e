// The call path: how a call from a frame reaches a user function, a
// built-in, a member chain or a DEF_DLL function; how a user function's
// arguments are bound, its frame is taken and set up, its body runs and
// its ending comes back to the caller. Every call answers a Completion.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/loader/program.h"
#include "engine/runtime/call_frame.h"
#include "engine/runtime/run_state.h"
#include "engine/values/completion.h"
#include "engine/values/expression.h"
#include "engine/values/variable_store.h"

namespace vesk {

class Interpreter;
struct CompiledStatement;
struct FunctionShape;
struct ThreadRun;

class CallPath {
 public:
  CallPath(Interpreter& interpreter, const Program& program, VariableStore& store, RunState& run);
  CallPath(const CallPath&) = delete;
  CallPath& operator=(const CallPath&) = delete;

  // The call path's entry: a user function, a built-in, a member chain or
  // a DEF_DLL function, whichever [call] names from [frame], as the caller
  // sees its ending (seen_by_caller()).
  Completion call(const CallSite& call, CallFrame& frame) { return seen_by_caller(frame, dispatch(call, frame)); }
  // What a call from [frame] ended with, as its caller sees it: the call's
  // own ending or, when that was normal, the error the frame holds now or
  // its exit (a jump). Every call from an expression passes here.
  [[gnu::always_inline]] static Completion seen_by_caller(const CallFrame& frame, Completion c) {
    if (c.ok() && (frame.error || frame.exit)) [[unlikely]]
      c.fail(frame.error ? Ending::Error : Ending::Jump);
    return c;
  }

  // Calls user function [function] (found in [module]) from [caller]: with
  // the arguments of [site], or in [list_mode] with [list_arguments] as the
  // array PARAM_STR (the main script, a CALLed file). [as_thread] starts
  // it on a script thread instead and answers the thread's slot.
  Completion call_user(int32_t function, const std::u16string& module, CallFrame& caller, const CallSite* site,
                       std::vector<Value> list_arguments, bool list_mode, bool as_thread = false);
  // A call of a function whose parameters are all plain: the arguments go
  // to fixed slots (FunctionShape::plain). [by_site_name] reports a
  // refused call by the name the site wrote; the function runs in
  // [module] (null or empty: outside modules).
  Completion call_plain(int32_t function, const FunctionShape& shape, const CallSite& site, CallFrame& caller,
                        bool by_site_name = false, const std::u16string* module = nullptr);
  // Runs the body of a called function in [f], flat when it can.
  void run_body_of(CallFrame& f, const FunctionShape& shape);
  // A frame for a body that runs once: the main script's, a CALLed
  // file's, a thread's.
  std::unique_ptr<CallFrame> body_frame();
  // The CALL statement of an included file.
  void run_include_call(CallFrame& frame, const CompiledStatement& s);

 private:
  Completion dispatch(const CallSite& site, CallFrame& frame);
  Completion look_up_and_call(const CallSite& site, CallFrame& frame);
  Completion call_target(const SiteTarget& target, const CallSite& site, CallFrame& frame);
  // A DEF_DLL function [name] (dll_calls.cpp).
  Completion call_dll(std::u16string_view name, const CallSite& site, CallFrame& frame);
  // The parts of call_plain that most calls do not take.
  Completion refuse_plain_call(int32_t function, const CallSite& site, CallFrame& caller, bool by_site_name);
  void declare_plain_slots(CallFrame& f, int32_t function, const FunctionShape& shape);
  void give_own_layout(CallFrame& f);
  bool bind_general_argument(const CompiledExpression& argument, CallFrame& caller, Value* slot);
  Completion take_call_errors(CallFrame& caller, const CallFrame& f, Value result);
  // A frame for a call of [function] on [run]'s thread: one that an earlier
  // call of it there gave back, else a new one.
  std::unique_ptr<CallFrame> take_frame(int32_t function, ThreadRun& run);
  void give_back_frame(int32_t function, std::unique_ptr<CallFrame> frame, int32_t keep, ThreadRun& run);

  Interpreter& m_interpreter;
  const Program& m_program;
  VariableStore& m_store;
  RunState& m_run;
};

}  // namespace vesk

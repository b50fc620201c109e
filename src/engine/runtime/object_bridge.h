// What the engine asks of the COM bridge and of the DLL caller. The engine
// reads member chains (`a.b[1].c(2)`), WITH subjects, named and VAR
// arguments and DEF_DLL calls itself and hands each single step here; the
// host installs the Windows implementations. Without one (a portable
// build) every such step is "not available here".
//
// The rule of a failed COM step lives in the engine, in one place: the
// bridge answers the server's text and the engine sets COM_ERR_FLG,
// reports "COM_Error:" + text unless the slot ignores COM errors, and gives
// ERR_VALUE (-999999).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/loader/dll_definition.h"
#include "engine/values/value.h"

namespace vesk {

class Interpreter;
struct CallFrame;

// The marker text of a left-out COM argument (the named constant
// EMPTYPARAM).
inline constexpr std::u16string_view k_empty_param = u"__EMPTYPARAM__";
// What a failed COM step yields.
inline constexpr int32_t k_err_value = -999999;

// One argument of a member step, in script order.
struct MemberArgument {
  Value value;
  // `Name := value`: the name as written (case kept); empty for a
  // positional argument.
  std::u16string name;
  // `VAR x`: passed by reference; after the step [value] holds what the
  // server left there and the engine writes it back to x.
  bool by_reference = false;
  // An empty argument (`obj.M(, 2)`): passed as omitted. [value] then
  // holds the text "__EMPTYPARAM__", as the named constant would.
  bool omitted = false;
};

// How a step was written.
enum class MemberAccess : uint8_t {
  Get,      // `.Name` or `.Name[i, j]`: a property read
  Call,     // `.Name(args)` as a statement or the last step of a chain
  Put,      // `.Name[i] = value`
};

// What a step answered.
struct MemberOutcome {
  bool ok = true;
  Value value;               // the result (Empty for a method without one)
  std::u16string error;      // when !ok: the server's text, without "COM_Error:"
  int32_t code = 0;          // when !ok: the HRESULT, for the COM_ERR explanation
};

class ObjectBridge {
 public:
  virtual ~ObjectBridge() = default;

  // Invokes [member] (case as written) of [object] (any value: a non-object
  // fails with a clear text). [arguments] are in script order; for Get they
  // are the bracketed indices, for Put the indices with [put_value] beside.
  // By-reference arguments are updated in place. Runs on the calling
  // script thread; the main thread's host timers are held by the bridge.
  virtual MemberOutcome invoke(Interpreter& interpreter, CallFrame& frame, const Value& object,
                               std::u16string_view member, MemberAccess access,
                               std::span<MemberArgument> arguments, const Value* put_value = nullptr) = 0;

  // The script thread [slot] (0 the main script) starts or ends: COM is
  // initialised and released there, and its event queue made or dropped.
  virtual void thread_started(int32_t slot) { (void)slot; }
  virtual void thread_ending(int32_t slot) { (void)slot; }
  // Between statements and inside waits of a script thread: events that
  // servers fired for sinks this thread connected are run here.
  virtual void deliver_events(Interpreter& interpreter, CallFrame& frame) {
    (void)interpreter;
    (void)frame;
  }
  // End of run: sinks disconnected, objects the bridge holds released.
  virtual void end_of_run() {}
};

// A DEF_DLL call: [definition] is the declaration as the pre-pass read it,
// [arguments] the values in order (an array parameter's argument is the
// named array's elements as an array value).
struct DllCallOutcome {
  bool ok = true;
  Value value;            // the result by the return type; Byte 0 for VOID
  std::u16string error;   // when !ok: the full message to report
  // Values to write back, each to the variable its argument names.
  struct WriteBack {
    size_t argument;      // index into the call's arguments
    Value value;          // a scalar, or an array for `type[]`
  };
  std::vector<WriteBack> write_back;
};

class DllCaller {
 public:
  virtual ~DllCaller() = default;
  virtual DllCallOutcome call(const DllDefinition& definition, std::span<const Value> arguments) = 0;
  // End of run: the DLLs loaded for DEF_DLL are freed.
  virtual void end_of_run() {}
};

}  // namespace vesk

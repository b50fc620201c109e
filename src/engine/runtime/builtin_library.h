// What the engine asks of the built-in function library. The engine does not
// link the library; the host installs one into the interpreter.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string_view>

#include "engine/runtime/call_frame.h"
#include "engine/values/completion.h"
#include "engine/values/expression.h"
#include "engine/values/value.h"

namespace vesk {

// How many arguments a built-in takes.
struct ArgumentBounds {
  int32_t minimum = 0;
  int32_t maximum = 34;
  // The argument positions (from 0) taken as written, unevaluated: each
  // names a variable, array or hash table. Positions from 3 on share one
  // answer.
  uint8_t raw_mask = 0;
  bool raw(size_t position) const { return (raw_mask >> std::min<size_t>(position, 3)) & 1; }
};

class Interpreter;

// How a call's arguments may be evaluated by the calling body's code and
// handed to the built-in as values, each an evaluation of its own in the
// order the call would take them: the first [positions] arguments (the
// built-in ignores the rest), those in [raw] not evaluated (taken as
// written), those in [checked] looked at by BuiltinLibrary::accept() before
// the next one is evaluated, and with [stop_checks] a stop asked for is
// looked at before each position.
struct HandedShape {
  int32_t positions = 0;
  uint64_t raw = 0;      // bit k: position k
  uint64_t checked = 0;  // bit k: position k
  bool stop_checks = true;
};

// The arguments that a body's code evaluated for a call: positions
// [0, count) (a raw one holds nothing). Unless [complete], position
// [count] ended the preparation (a stop, or a failure already reported),
// and the call fails; with [thrown] an exception left its evaluation, and
// the library is called from inside the handler to report it.
struct HandedArguments {
  Value* values = nullptr;
  int32_t count = 0;
  bool complete = true;
  bool thrown = false;
};

// What a built-in family keeps for one interpreter (the file table, ...).
// Made on first use; the end-of-run cleanup gives each its turn.
class BuiltinState {
 public:
  virtual ~BuiltinState() = default;
  virtual void end_of_run() {}
};

enum class BuiltinStateSlot { Files, Windows, Input, Shell, Pictures, Count };

class BuiltinLibrary {
 public:
  virtual ~BuiltinLibrary() = default;

  // Calls the built-in that [call] names and answers how it ended;
  // nothing when it names none.
  virtual std::optional<Completion> call(Interpreter& interpreter, const CallSite& call, CallFrame& frame) = 0;
  // The same with the arguments that the calling code evaluated, which the
  // built-in takes as they are (moved from [handed]). The checks before the
  // arguments (Interpreter::builtin_may_start) were made before them.
  virtual Completion call_handed(Interpreter&, const CallSite&, CallFrame&, const HandedArguments&) {
    return Completion::error();
  }
  // Whether a call of the built-in [name] (upper case, without "GLOBAL.")
  // with [given] arguments may have them handed over, and how; nothing for
  // a built-in that evaluates its arguments its own way.
  virtual std::optional<HandedShape> handed_shape(std::u16string_view, int32_t) const { return std::nullopt; }
  // Whether [value], evaluated for checked position [position] of [call],
  // may go on to the next one; false when it fails the call (reported).
  virtual bool accept(Interpreter&, const CallSite&, CallFrame&, int32_t, const Value&) {
    return true;
  }
  // The argument bounds of the built-in [name] (upper case, without
  // "GLOBAL."), or nothing when no built-in has that name. The block checks
  // use it.
  virtual std::optional<ArgumentBounds> bounds(std::u16string_view name) const = 0;

  // True when SET8087CW left the floating-point control word changed.
  virtual bool control_word_changed() const { return false; }
};

}  // namespace vesk

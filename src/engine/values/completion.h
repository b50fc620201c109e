// How an evaluation or a call ends: the one way a failure travels through
// the evaluator and the call path.
//
// Every evaluation (evaluate(), Interpreter::evaluate_in()) and every call
// (the evaluation host's call(), the interpreter's call path, a built-in,
// a member chain) answers a Completion:
//
//   Normal  a value.
//   Error   the evaluation or call failed. Whoever failed it reported the
//           error through the error channel already (which sets the
//           frame's error flag), or, inside an expression, leaves it to
//           the evaluation's last step, which reports the expression
//           message unless the frame holds an error already.
//   Jump    the statement number of the frame changed while it ran (a call
//           jumped away: an EXIT, a TRY handler) or the frame is exiting.
//           Nothing is reported and the statement that asked does nothing
//           more.
//
// A failed completion still carries the value its maker answered (0 for
// most): an expression goes on with it to its end, as it always has, and
// only its last step turns the failure into no value.
#pragma once

#include <cstdint>
#include <utility>

#include "engine/values/value.h"

namespace vesk {

enum class Ending : uint8_t { Normal, Error, Jump };

struct Completion {
  Completion() = default;
  // A value: the ordinary ending.
  Completion(Value v) : value(std::move(v)) {}  // NOLINT(google-explicit-constructor)
  static Completion error(Value v = Value::byte(0)) { return Completion(std::move(v), Ending::Error); }
  static Completion jump(Value v = Value::byte(0)) { return Completion(std::move(v), Ending::Jump); }

  bool ok() const { return ending == Ending::Normal; }
  bool failed() const { return ending != Ending::Normal; }
  // Makes a normal completion fail with [how], keeping its value.
  void fail(Ending how = Ending::Error) {
    if (ending == Ending::Normal) ending = how;
  }

  // A failed completion's value is what its maker answered with it.
  Value value;
  Ending ending = Ending::Normal;

 private:
  Completion(Value v, Ending how) : value(std::move(v)), ending(how) {}
};

// The value of one step of an expression: the expression goes on with it,
// failed or not, and [failed], the expression's one flag, keeps that it
// did, for the expression's last step to report.
inline Value gather(Completion c, bool& failed) {
  if (c.failed()) failed = true;
  return std::move(c.value);
}

}  // namespace vesk

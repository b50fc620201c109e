// Evaluating compiled expressions against a host: the interpreter that owns
// the variables, the functions and the options of the running script.
#pragma once

#include <cmath>
#include <cstdint>
#include <span>
#include <string>

#include "engine/values/completion.h"
#include "engine/values/expression.h"
#include "engine/values/operator_semantics.h"
#include "engine/values/value.h"
#include "support/small_vector.h"
#include "support/whole_number.h"

namespace vesk {

// The options of the run that change what an expression yields.
struct EvalOptions {
  bool same_str = false;       // OPTION SAMESTR: comparisons keep case
  bool short_circuit = false;  // OPTION SHORTCIRCUIT
  bool round_value = false;    // OPTION ROUNDVALUE: no rounding of results
  bool special_char = false;   // OPTION SPECIALCHAR: only the "<#_" escapes
};

// What the evaluator needs from the interpreter. One host serves one frame
// of one thread for the length of an evaluation.
class EvalHost {
 public:
  virtual ~EvalHost() = default;

  virtual const EvalOptions& options() const = 0;
  virtual Value true_value() const = 0;
  virtual Value false_value() const = 0;

  // Reads a variable, constant or special name with its evaluated indices;
  // errors go to the error channel and yield the Byte 0.
  virtual Value read_name(const NameRef& name, std::span<const Value> indices) = 0;
  // True when a dotted name is a module-qualified name (not a COM member).
  virtual bool is_module_name(const NameRef& name) = 0;
  // Reads a COM member access; a failure yields the 32-bit integer -999999.
  virtual Value read_member(const NameRef& name) = 0;
  // Calls a function through the call path; a failed completion (also one
  // that failed because the call left the frame failed or exiting) fails
  // the expression, which still goes on with its value to its end.
  virtual Completion call(const CallSite& call) = 0;

  // The frame whose local variables a plan may read straight; null where
  // every name goes through read_name.
  virtual struct THensuFmt* local_frame() { return nullptr; }
  // The block checks: names and calls are only checked and yield 1.
  virtual bool pre_check() const { return false; }
  virtual bool check_name(const NameRef&) { return true; }
  virtual bool check_call(const CallSite&) { return true; }

  // The statement the frame is executing; a change during an evaluation
  // means a call jumped away.
  virtual size_t current_line() const = 0;
  // Set when an error was reported in the frame: reads and calls return.
  virtual bool frame_failed() const = 0;
  // Reports the expression message (its pre-check variant in pre-check).
  virtual void report_expression_error() = 0;
  // The floating-point control word differs from the one at start.
  virtual bool control_word_changed() const { return false; }
  // A COPYB or CHRB call ran earlier in this evaluation.
  virtual bool byte_string_mark() const { return false; }

  // Compares two texts as the platform's locale does (case-sensitive).
  virtual int compare_text(std::u16string_view a, std::u16string_view b) const;
  // Upper-cases for comparisons.
  virtual std::u16string upper_text(std::u16string_view text) const;
};

// Evaluates [expression]. [condition] asks for short-circuit evaluation,
// honoured only under OPTION SHORTCIRCUIT.
Completion evaluate(const CompiledExpression& expression, EvalHost& host, bool condition = false);

// Where the in-place "+" of evaluate_append() finds its variable's value
// once the right operand has run (which may have moved or removed it).
class AppendTarget {
 public:
  virtual ~AppendTarget() = default;
  // The variable's value now; nullptr when the name no longer reaches a
  // plain variable.
  virtual Value* value() = 0;
};

// Evaluates the assignment NAME = NAME + operand, whose [expression] root is
// that "+" and whose [left] is NAME's value as read first. When the
// variable still holds [left]'s text after the operand ran, the operand's
// text is appended to the variable in place (the buffer is copied first
// only when another value shares it) and [stored] is set: the assignment is
// done. Otherwise the sum is answered for the caller to store. Values,
// errors and their order are those of evaluate().
Completion evaluate_append(const CompiledExpression& expression, EvalHost& host, Value left, AppendTarget& target,
                           bool& stored);

// Evaluates one part of an expression (an index) as an evaluation of its
// own, without the final rounding and without reporting.
Completion evaluate_part(const ExprNode& node, EvalHost& host);

// Evaluates [node] as a part of a larger evaluation: its value as the walk
// of the tree gives it, before any of the last steps; a failure is the
// completion's Error ending, with the value the walk went on with.
Completion evaluate_node(const ExprNode& node, EvalHost& host);

// The indices of [name], each by evaluate_part, left to right, into
// [indices] (made as many as they are); false at the first that failed.
using IndexValues = SmallArray<Value, 4>;
bool evaluate_indices(const NameRef& name, EvalHost& host, IndexValues& indices);

// The last steps of every evaluation, for a caller that walks the operands
// itself (a number plan with calls, with the operators of
// operator_semantics.h): a line change since [line] (the host's current
// line when the evaluation began) makes it a jump, unreported, and
// [failed] an error, reported; a string gets its escapes, a double its
// rounding.
Completion finish_evaluation(Value v, bool failed, size_t line, EvalHost& host);

}  // namespace vesk

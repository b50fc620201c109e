// The meaning of every operator, in one place: the arithmetic on numbers
// (division by 0 gives 0, MOD on operands rounded to 64-bit integers), the
// comparison rules, AND, OR and XOR on integers, "+" as a join of texts
// with its escape-mark rule, and the final rounding of a number result.
//
// Every path that computes an operator calls these: the general evaluation
// on values, the number plans on doubles, the join plans, the plans with
// calls and the number functions. The rules on plain doubles are inline
// here, so that the number paths stay as fast as if they were written out
// where they run; the rules on values, which need the evaluation's host,
// are in operator_semantics.cpp.
#pragma once

#include <cmath>
#include <cstdint>
#include <string_view>

#include "engine/values/completion.h"
#include "engine/values/expression.h"
#include "support/text_search.h"
#include "support/whole_number.h"

namespace vesk {

class EvalHost;

// --- The operator table (operators.def) ---

enum class OperatorKind : uint8_t { Arithmetic, Comparison, Logical, Unary };

struct OperatorInfo {
  TokenKind token;
  std::u16string_view text;
  int precedence;  // 0: unary
  OperatorKind kind;
};

inline constexpr OperatorInfo k_operators[] = {
#define OPERATOR(token, code, text, precedence, kind, step) {TokenKind::token, text, precedence, OperatorKind::kind},
#include "engine/values/operators.def"
#undef OPERATOR
};

// The loosest and the tightest binding level of the binary operators.
inline constexpr int k_loosest_precedence = 1;
inline constexpr int k_tightest_precedence = [] {
  int most = 0;
  for (const OperatorInfo& info : k_operators) most = info.precedence > most ? info.precedence : most;
  return most;
}();

// The binding level of binary operator [token]; 0 for any other token.
constexpr int binary_precedence(TokenKind token) {
  switch (token) {
#define OPERATOR(token, code, text, precedence, kind, step) \
  case TokenKind::token: return precedence;
#include "engine/values/operators.def"
#undef OPERATOR
    default: return 0;
  }
}

// The kind of [token] when it is an operator.
constexpr bool is_operator_of_kind(TokenKind token, OperatorKind of) {
  switch (token) {
#define OPERATOR(token, code, text, precedence, kind, step) \
  case TokenKind::token: return OperatorKind::kind == of;
#include "engine/values/operators.def"
#undef OPERATOR
    default: return false;
  }
}
constexpr bool is_comparison(TokenKind token) { return is_operator_of_kind(token, OperatorKind::Comparison); }
constexpr bool is_logical(TokenKind token) { return is_operator_of_kind(token, OperatorKind::Logical); }

// The operator written as [word] (AND, MOD, ...); End when it is none.
TokenKind operator_word(std::u16string_view word);
// The symbol operator at the start of [text], the longest that matches
// ("<>" before "<"); End when none does. Its length goes to [length].
TokenKind operator_symbol(std::u16string_view text, size_t& length);

// --- Numbers ---

// "+", "-", "*" and unary minus on numbers: the machine's double
// arithmetic, nothing more.
[[gnu::always_inline]] inline double number_sum(double a, double b) { return a + b; }
[[gnu::always_inline]] inline double number_difference(double a, double b) { return a - b; }
[[gnu::always_inline]] inline double number_product(double a, double b) { return a * b; }
[[gnu::always_inline]] inline double number_negation(double a) { return -a; }

// "/": a division by 0 gives 0.
[[gnu::always_inline]] inline double number_quotient(double a, double b) { return b == 0 ? 0.0 : a / b; }

// A MOD operand: [d] rounded to the nearest 64-bit integer, ties to even;
// false when it is no finite number in range.
[[gnu::always_inline]] inline bool round_to_integer(double d, int64_t& out) {
  if (!std::isfinite(d) || std::fabs(d) >= 9223372036854775808.0) return false;
  out = static_cast<int64_t>(d);
  if (static_cast<double>(out) != d) out = static_cast<int64_t>(std::nearbyint(d));  // a fraction to round
  return true;
}

// MOD: the remainder of the rounded operands, with the sign of [a]; false
// (the expression fails) when either is no integer in range or [b] rounds
// to 0.
[[gnu::always_inline]] inline bool number_remainder(double a, double b, double& out) {
  // OPTIMIZATION: whole operands below 2^31, the usual ones, take 32-bit
  // arithmetic (a 64-bit remainder is a library call on 32-bit x86); a
  // divisor of 0 or less is left to the path below.
  int32_t small_a = 0, small_b = 0;
  if (truncate_to_int32(a, small_a) && truncate_to_int32(b, small_b) && small_a == a && small_b == b &&
      small_b > 0) {
    out = static_cast<double>(small_a % small_b);
    return true;
  }
  int64_t x = 0, y = 0;
  if (!round_to_integer(a, x) || !round_to_integer(b, y) || y == 0) return false;
  out = y == -1 ? 0.0 : static_cast<double>(x % y);  // INT64_MIN % -1 would trap
  return true;
}

// The three-way order of two numbers (NaN is equal to everything, as the
// comparisons of every path answer alike).
template <class T>
int three_way(T a, T b) {
  return a < b ? -1 : (b < a ? 1 : 0);
}

// Whether comparison [op] holds for the three-way [order].
[[gnu::always_inline]] inline bool comparison_holds(TokenKind op, int order) {
  switch (op) {
    case TokenKind::Greater: return order > 0;
    case TokenKind::Less: return order < 0;
    case TokenKind::Equal: return order == 0;
    case TokenKind::GreaterEqual: return order >= 0;
    case TokenKind::LessEqual: return order <= 0;
    default: return order != 0;
  }
}

// An arithmetic operator or a comparison on two doubles: Number with the
// result in [out], Holds or Fails for a comparison, Other for an operator
// that needs more than two doubles (MOD may fail; AND, OR, XOR).
enum class NumberAnswer : uint8_t { Number, Holds, Fails, Other };
[[gnu::always_inline]] inline NumberAnswer number_binary(TokenKind op, double a, double b, double& out) {
  switch (op) {
    case TokenKind::Plus: out = number_sum(a, b); return NumberAnswer::Number;
    case TokenKind::Minus: out = number_difference(a, b); return NumberAnswer::Number;
    case TokenKind::Star: out = number_product(a, b); return NumberAnswer::Number;
    case TokenKind::Slash: out = number_quotient(a, b); return NumberAnswer::Number;
    default:
      if (!is_comparison(op)) return NumberAnswer::Other;
      return comparison_holds(op, three_way(a, b)) ? NumberAnswer::Holds : NumberAnswer::Fails;
  }
}

// --- The final rounding of a number result ---

// Rounds a double result to 11 decimal places, halves away from zero.
double round_result(double value);
// The rounding while the floating-point control word differs from the one
// at start: through the 15-digit text of the number.
double round_through_text(double value);
// A whole number below 10^15: both roundings give it back unchanged (its
// 15-digit text is exact), so it needs neither.
// (__builtin_fabs: mingw's fabs is x87 code, even for SSE2 arithmetic.)
[[gnu::always_inline]] inline bool survives_rounding(double value) {
  return __builtin_fabs(value) < 1e15 && is_whole_below_2_63(value);
}
// The last step of every evaluation whose result is a number. [kept]: the
// script turned rounding off; [control_word_changed]: the floating-point
// control word differs from the one at start. OPTIMIZATION: a caller may
// skip it for a number that survives_rounding().
double round_number_result(double value, bool kept, bool control_word_changed);

// --- "+" on texts: the escape mark ---

// A join of [left] and [right] holds no escape when neither part does and
// the mark does not form where they meet.
[[gnu::always_inline]] inline bool join_is_escape_free(bool left_free, std::u16string_view left, bool right_free,
                                                      std::u16string_view right) {
  return left_free && right_free &&
         (left.empty() || right.empty() || !escape_mark_forms(left.back(), right.front()));
}

// --- Values ---
// Each answers the operator's value as a completion: a failure is its
// Error ending, with a placeholder value (the evaluation goes on with it
// and reports at its end).

// Binary operator [node] (no AND, OR or XOR) on its operands' values; two
// doubles answer as number_binary() does, which a caller asks first (it
// needs no normalisation). The
// node's operands are looked at only to see whether one is the word EMPTY
// itself: a comparison with it asks for Empty, not for "" or 0.
Completion binary_value(const ExprNode& node, Value left, Value right, EvalHost& host);
// "+": a sum of numbers or a join of texts.
Completion sum_value(Value left, Value right, EvalHost& host);
// AND, OR, XOR: on the operands truncated to 64-bit integers.
Completion logical_value(TokenKind op, const Value& left, const Value& right, EvalHost& host);
// An operand of AND, OR or XOR (also an index): [v] truncated toward zero
// into 64 bits; false when out of range or no number.
bool logical_operand(const Value& v, int64_t& out);
// Unary minus and "!".
Completion negated_value(const Value& v);
Completion not_value(const Value& v, EvalHost& host);
// SELECT's match of its selector with a CASE value, both made operands by
// case_operand(): numbers by value, anything with a text among them by
// text, exactly (the case rule is applied to the operands beforehand).
Value case_operand(Value v, bool same_str);
bool case_matches(const Value& a, const Value& b);
// The text that "+" appends to the string [left] for [right], as a string
// value; false when the sum is no plain join or [right] has no text.
bool appended_text(const Value& left, const Value& right, Value& text);

}  // namespace vesk

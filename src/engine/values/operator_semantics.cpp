// The operators on values: operand normalisation, "+" as sum or join, the
// comparison rules, AND/OR/XOR, MOD and the final rounding.
#include "engine/values/operator_semantics.h"

#include <algorithm>
#include <charconv>
#include <cstring>

#include "engine/values/conversion.h"
#include "engine/values/escapes.h"
#include "engine/values/evaluator.h"
#include "engine/values/numeric_text.h"
#include "support/unicode_case.h"

namespace vesk {

TokenKind operator_word(std::u16string_view word) {
  for (const OperatorInfo& info : k_operators)
    if (info.precedence > 0 && info.text == word && info.text[0] >= u'A' && info.text[0] <= u'Z') return info.token;
  return TokenKind::End;
}

TokenKind operator_symbol(std::u16string_view text, size_t& length) {
  TokenKind found = TokenKind::End;
  length = 0;
  for (const OperatorInfo& info : k_operators) {
    bool symbol = info.text[0] < u'A' || info.text[0] > u'Z';
    if (symbol && info.text.size() > length && text.starts_with(info.text)) {
      found = info.token;
      length = info.text.size();
    }
  }
  return found;
}

namespace {

// A sum longer than the longest text fails as the expression error.
bool too_long(size_t a, size_t b) { return !text_fits(a, b); }

Completion fail() { return Completion::error(); }

// Whether the text of [v] is known to hold no escape: a string marked so,
// or a number, whose text never does.
bool escape_free_part(const Value& v) {
  return v.is_string() ? v.string_escape_free() : !v.is_ansi_string() && v.type() != VarType::Date;
}

const std::u16string k_empty_marker = u"\x01__EMPTY__";
const std::u16string k_null_marker = u"\x01__NULL__";
const std::u16string k_nothing_marker = u"\x01__NOTHING__";

bool is_integer_kind(const Value& v) {
  switch (v.type()) {
    case VarType::I1: case VarType::I2: case VarType::I4: case VarType::I8:
    case VarType::UI1: case VarType::UI2: case VarType::UI4: case VarType::Bool:
      return true;
    default:
      return false;
  }
}

int64_t integer_of(const Value& v) {
  switch (v.type()) {
    case VarType::I1: return static_cast<int8_t>(v.as_i8());
    case VarType::I2: case VarType::Bool: return v.as_i2();
    case VarType::I4: return v.as_i4();
    case VarType::UI1: return static_cast<uint8_t>(v.as_i8());
    case VarType::UI2: return static_cast<uint16_t>(v.as_i8());
    case VarType::UI4: return static_cast<uint32_t>(v.as_i8());
    default: return v.as_i8();
  }
}

bool is_empty_word(const ExprNode* node) {
  return node && node->op == ExprOp::Name && node->name->indices.empty() && node->name->name == u"EMPTY";
}

Value truth_value(bool holds, EvalHost& host) { return holds ? host.true_value() : host.false_value(); }

// Prepares an operand of "+" or a comparison with a view of the other.
Value normalise(Value v, const Value& other, bool comparison, bool empty_word_involved) {
  switch (v.type()) {
    case VarType::Empty:
      if (comparison && (other.is_empty() || empty_word_involved)) return Value::string(k_empty_marker);
      return is_numeric_value(other, {true, false}) ? Value::r8(0) : Value::string(std::u16string());
    case VarType::Null:
      return Value::string(comparison ? k_null_marker : std::u16string());
    case VarType::Error:
      return Value::string(u"ERROR");
    case VarType::Object:
      if (v.is_nothing()) return Value::string(k_nothing_marker);
      return Value::i4(static_cast<int32_t>(v.as_object()->identity()));
    case VarType::AnsiString:
      if (!other.is_string() && is_numeric_value(v, {true, false})) {
        Converted<double> d = to_double(v);
        if (d.ok()) return Value::r8(*d);
      }
      return v;
    default:
      if (v.is_array() && comparison && !other.is_array())
        return Value::i8(static_cast<int64_t>(reinterpret_cast<uintptr_t>(&v.as_array())));
      return v;
  }
}

// The text of [l] and then of [r]: "+" with a string among them.
Completion joined(const Value& l, const Value& r) {
  // OPTIMIZATION: a string operand is read in place, not copied first, and
  // a double's digits are written on the stack.
  TextRoom x_room, y_room;
  std::u16string_view x, y;
  if (!text_in_place(l, x_room, x) || !text_in_place(r, y_room, y) || too_long(x.size(), y.size()))
    return fail();
  char16_t* units = nullptr;
  Value out = Value::string_to_fill(x.size() + y.size(), units);
  std::copy(y.begin(), y.end(), std::copy(x.begin(), x.end(), units));
  if (join_is_escape_free(escape_free_part(l), x, escape_free_part(r), y)) out.mark_string_escape_free();
  return out;
}

Completion compared(TokenKind op, const Value& a, const Value& b, EvalHost& host, bool empty_word) {
  Value l = normalise(a, b, true, empty_word);
  Value r = normalise(b, a, true, empty_word);
  int order = 0;
  if (l.is_any_string() || r.is_any_string()) {
    Converted<std::u16string> x = to_text(l);
    Converted<std::u16string> y = to_text(r);
    if (!x.ok() || !y.ok()) return Completion::error(host.false_value());
    bool special = host.options().special_char;
    std::u16string tx = expand_escapes(*x, special), ty = expand_escapes(*y, special);
    if (!host.options().same_str) {
      tx = host.upper_text(tx);
      ty = host.upper_text(ty);
    }
    order = host.compare_text(tx, ty);
  } else if (is_integer_kind(l) && is_integer_kind(r)) {
    order = three_way(integer_of(l), integer_of(r));
  } else {
    Converted<double> x = to_double(l);
    Converted<double> y = to_double(r);
    if (!x.ok() || !y.ok()) return Completion::error(host.false_value());
    order = three_way(*x, *y);
  }
  return truth_value(comparison_holds(op, order), host);
}

Completion remainder(const Value& left, const Value& right, EvalHost& host) {
  Converted<double> a = to_double(left);
  if (!a.ok()) return fail();
  // The pre-check divides by 1: the divisor may be a placeholder 0.
  Converted<double> b = host.pre_check() ? Converted<double>(1.0) : to_double(right);
  double out = 0;
  if (!b.ok() || !number_remainder(*a, *b, out)) return fail();
  return Value::r8(out);
}

}  // namespace

Completion binary_value(const ExprNode& node, Value left, Value right, EvalHost& host) {
  TokenKind op = node.binary;
  if (is_comparison(op)) {
    bool empty_word = is_empty_word(node.left.get()) || is_empty_word(node.right.get());
    return compared(op, left, right, host, empty_word);
  }
  if (op == TokenKind::Plus) return sum_value(std::move(left), std::move(right), host);
  if (op == TokenKind::Mod) return remainder(left, right, host);
  Converted<double> a = to_double(left);
  Converted<double> b = to_double(right);
  if (!a.ok() || !b.ok()) return fail();
  switch (op) {
    case TokenKind::Minus: return Value::r8(number_difference(*a, *b));
    case TokenKind::Star: return Value::r8(number_product(*a, *b));
    default: return Value::r8(number_quotient(*a, *b));
  }
}

Completion sum_value(Value a, Value b, EvalHost& host) {
  // OPTIMIZATION: strings and doubles come out of normalisation as they go
  // in, so a sum of them with a string among them is joined at once.
  bool a_plain = a.is_string() || a.is(VarType::R8), b_plain = b.is_string() || b.is(VarType::R8);
  if (a_plain && b_plain && (a.is_string() || b.is_string())) return joined(a, b);
  // Two native strings are taken before normalisation, which would turn
  // numeric ones into numbers and so hide them from the byte-string mark.
  if (a.is_ansi_string() && b.is_ansi_string()) {
    bool numbers = !host.byte_string_mark() && is_numeric_value(a, {true, false}) &&
                   is_numeric_value(b, {true, false});
    if (!numbers) {
      if (too_long(a.as_ansi_string().size(), b.as_ansi_string().size())) return fail();
      return Value::ansi_string(a.as_ansi_string() + b.as_ansi_string());
    }
  }
  // OPTIMIZATION: a 32-bit integer (what LENGTH, POS and ASC answer) and a
  // double come out of normalisation as they go in, and read as their
  // numbers.
  if ((a.is(VarType::I4) || a.is(VarType::R8)) && (b.is(VarType::I4) || b.is(VarType::R8)))
    return Value::r8(number_sum(a.is(VarType::I4) ? a.as_i4() : a.as_r8(), b.is(VarType::I4) ? b.as_i4() : b.as_r8()));
  Value l = normalise(a, b, false, false);
  Value r = normalise(b, a, false, false);
  if (l.is(VarType::R8) && r.is(VarType::R8)) return Value::r8(number_sum(l.as_r8(), r.as_r8()));
  if (!l.is_any_string() && !r.is_any_string()) {
    Converted<double> x = to_double(l);
    Converted<double> y = to_double(r);
    if (x.ok() && y.ok()) return Value::r8(number_sum(*x, *y));
  }
  return joined(l, r);
}

bool logical_operand(const Value& v, int64_t& out) {
  if (is_integer_kind(v)) {
    out = integer_of(v);
    return true;
  }
  Converted<double> d = to_double(v);
  if (!d.ok() || !std::isfinite(*d) || std::fabs(*d) >= 9223372036854775808.0) return false;
  out = static_cast<int64_t>(std::trunc(*d));
  return true;
}

Completion logical_value(TokenKind op, const Value& left, const Value& right, EvalHost& host) {
  int64_t a = 0, b = 0;
  if (!logical_operand(left, a) || !logical_operand(right, b)) return Completion::error(host.false_value());
  int64_t r = op == TokenKind::And ? (a & b) : op == TokenKind::Or ? (a | b) : (a ^ b);
  return Value::r8(static_cast<double>(r));
}

Completion negated_value(const Value& v) {
  Converted<double> d = to_double(v);
  return d.ok() ? Completion(Value::r8(number_negation(*d))) : fail();
}

Completion not_value(const Value& v, EvalHost& host) {
  if (v.is_empty()) return host.true_value();
  Converted<double> d = to_double(v);
  if (!d.ok()) return Completion::error(host.false_value());
  return truth_value(*d == 0, host);
}

// A SELECT operand as compared: strings upper-cased unless SAMESTR, NOTHING
// as a marker that equals only NOTHING.
Value case_operand(Value v, bool same_str) {
  static const std::u16string k_nothing_case = u"\x01__VESK_NOTHING__";
  if (v.is_nothing()) return Value::string(k_nothing_case);
  if (v.is_string() && !same_str) return Value::string(unicode_upper(v.as_string()));
  return v;
}

bool case_matches(const Value& a, const Value& b) {
  if (a.is(VarType::R8) && b.is(VarType::R8)) return a.as_r8() == b.as_r8();
  // Two texts are their own text forms: compared without copies.
  if (a.is_string() && b.is_string()) return a.as_string() == b.as_string();
  if (a.is_any_string() || b.is_any_string()) {
    Converted<std::u16string> x = to_text(a), y = to_text(b);
    return x.ok() && y.ok() && *x == *y;
  }
  Converted<double> x = to_double(a), y = to_double(b);
  return x.ok() && y.ok() && *x == *y;
}

// [text] is a string value: the operand's own buffer when it is a string,
// so nothing is copied before the append.
bool appended_text(const Value& left, const Value& right, Value& text) {
  if (!left.is_string()) return false;
  text = normalise(right, left, false, false);
  if (!text.is_string()) {
    Converted<std::u16string> y = to_text(text);
    if (!y.ok()) return false;
    text = Value::string(std::move(*y));
  }
  // Too long a sum is left to sum_value(), which fails it.
  return !too_long(left.as_string().size(), text.as_string().size());
}

double round_result(double value) {
  // Past 2^52 every double is whole; NaN and the infinities stay as they
  // are. Below it, a whole number needs no rounding.
  if (!(std::fabs(value) < 4503599627370496.0)) return value;
  if (is_whole_below_2_63(value)) return value;
  // The decimal digits are exact far past the eleventh place, so rounding
  // the digit string decides halves exactly (0.000244140625 has a true half
  // at its twelfth decimal and goes away from zero).
  char buf[400];
  auto printed = std::to_chars(buf, buf + sizeof buf - 1, value, std::chars_format::fixed, 40);
  if (printed.ec != std::errc()) return value;
  size_t cut = static_cast<size_t>(std::find(buf, printed.ptr, '.') - buf) + 12;
  size_t first = buf[0] == '-' ? 1 : 0;
  if (buf[cut] >= '5') {
    size_t i = cut;
    while (i > first && (buf[i - 1] == '9' || buf[i - 1] == '.')) {
      if (buf[i - 1] == '9') buf[i - 1] = '0';
      --i;
    }
    if (i == first) {
      // All nines: the number grows a digit ("9.99..." becomes "10.00...").
      std::memmove(buf + first + 1, buf + first, cut - first);
      buf[first] = '1';
      ++cut;
    } else {
      ++buf[i - 1];
    }
  }
  const char* end = buf + cut;
  double back = value;
  std::from_chars(buf, end, back);
  return back;
}

double round_through_text(double value) {
  char buf[64];
  auto printed = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, 15);
  if (printed.ec != std::errc()) return value;
  double back = value;
  std::from_chars(buf, printed.ptr, back);
  return back;
}

double round_number_result(double value, bool kept, bool control_word_changed) {
  if (kept) return value;
  return control_word_changed ? round_through_text(value) : round_result(value);
}

}  // namespace vesk

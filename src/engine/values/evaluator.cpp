// Evaluation of compiled expressions: the walk of the tree, short-circuit
// conditions and the last steps of an evaluation. The operators' meaning
// is operator_semantics.h's.
#include "engine/values/evaluator.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <cmath>

#include "engine/values/conversion.h"
#include "engine/values/escapes.h"
#include "engine/values/fast_expression.h"
#include "engine/values/join_plan.h"
#include "engine/values/operator_semantics.h"
#include "platform/platform.h"
#include "support/text_search.h"
#include "support/unicode_case.h"

namespace vesk {
namespace {

class Evaluator {
 public:
  Evaluator(const CompiledExpression& expr, EvalHost& host, bool condition)
      : m_expr(expr), m_host(host), m_short(condition && host.options().short_circuit) {}

  Value run(const ExprNode& root) {
    Value v = eval(root);
    return m_short_done ? m_short_value : v;
  }
  bool failed() const { return m_failed; }
  Value sum(Value a, Value b) { return gather(sum_value(std::move(a), std::move(b), m_host), m_failed); }

 private:
  Value fail() { return gather(Completion::error(), m_failed); }

  Value eval(const ExprNode& node);
  Value eval_name(const NameRef& name);
  Value eval_call(const CallSite& call);
  Value eval_binary(const ExprNode& node);
  Value eval_logical(const ExprNode& node);

  const CompiledExpression& m_expr;
  EvalHost& m_host;
  bool m_short;
  bool m_and_seen = false;
  bool m_short_done = false;
  Value m_short_value;
  bool m_failed = false;
};

Value Evaluator::eval(const ExprNode& node) {
  if (m_short_done) return {};
  switch (node.op) {
    case ExprOp::Literal:
      return node.literal;
    case ExprOp::Name:
      return eval_name(*node.name);
    case ExprOp::Call:
      return eval_call(*node.call);
    case ExprOp::Paren:
      return eval(*node.left);
    case ExprOp::Negate: {
      Value v = eval(*node.left);
      if (m_short_done) return {};
      return gather(negated_value(v), m_failed);
    }
    case ExprOp::Not: {
      Value v = eval(*node.left);
      if (m_short_done) return {};
      return gather(not_value(v, m_host), m_failed);
    }
    case ExprOp::Binary:
      if (node.join)
        if (THensuFmt* frame = m_host.local_frame()) {
          Value joined_value;
          if (run_join_plan(*node.join, *frame, joined_value)) return joined_value;
        }
      return eval_binary(node);
  }
  return fail();
}

Value Evaluator::eval_name(const NameRef& name) {
  if (m_host.pre_check()) {
    if (!m_host.check_name(name)) m_failed = true;
    return Value::r8(1);
  }
  Value v;
  if (name.dotted && !m_host.is_module_name(name)) {
    // A member chain evaluates its own indices, step by step.
    v = m_host.read_member(name);
  } else {
    IndexValues indices(name.indices.size());
    if (!evaluate_indices(name, m_host, indices)) return fail();
    v = m_host.read_name(name, indices.span());
  }
  if (m_host.frame_failed()) m_failed = true;
  return v;
}

Value Evaluator::eval_call(const CallSite& call) {
  if (m_host.pre_check()) {
    if (!m_host.check_call(call)) m_failed = true;
    return Value::r8(1);
  }
  // The host's completion has looked at the frame after the call already.
  Completion c = m_host.call(call);
  if (c.failed()) m_failed = true;
  return std::move(c.value);
}

Value Evaluator::eval_logical(const ExprNode& node) {
  TokenKind op = node.binary;
  Value left = eval(*node.left);
  if (m_short_done) return {};
  if (m_short && node.depth == 0) {
    if (op == TokenKind::And && !m_and_seen) {
      m_and_seen = true;
      if (m_expr.has_or) m_short = false;
    }
    int64_t l = 0;
    if (m_short && op != TokenKind::Xor && logical_operand(left, l)) {
      if (op == TokenKind::Or && l != 0) {
        m_short_done = true;
        m_short_value = m_host.true_value();
        return {};
      }
      if (op == TokenKind::And && l == 0) {
        m_short_done = true;
        m_short_value = m_host.false_value();
        return {};
      }
    }
  }
  Value right = eval(*node.right);
  if (m_short_done) return {};
  return gather(logical_value(op, left, right, m_host), m_failed);
}

Value Evaluator::eval_binary(const ExprNode& node) {
  TokenKind op = node.binary;
  if (is_logical(op)) return eval_logical(node);
  Value left = eval(*node.left);
  if (m_short_done) return {};
  Value right = eval(*node.right);
  if (m_short_done) return {};
  // OPTIMIZATION: two doubles, the commonest operands, answer inline.
  if (left.is(VarType::R8) && right.is(VarType::R8)) {
    double out = 0;
    switch (number_binary(op, left.as_r8(), right.as_r8(), out)) {
      case NumberAnswer::Number: return Value::r8(out);
      case NumberAnswer::Holds: return m_host.true_value();
      case NumberAnswer::Fails: return m_host.false_value();
      case NumberAnswer::Other: break;
    }
  }
  return gather(binary_value(node, std::move(left), std::move(right), m_host), m_failed);
}

// Applies up to three trailing indices to an array result.
bool index_result(Value& v, const std::vector<Value>& indices) {
  size_t used = 0;
  while (used < indices.size()) {
    if (!v.is_array()) return false;
    const ArrayData& array = v.as_array();
    size_t dims = array.dimensions.size();
    size_t take = indices.size() - used >= dims ? dims : 1;
    if (take != dims) return false;
    size_t flat = 0;
    for (size_t d = 0; d < dims; ++d) {
      int64_t i = 0;
      if (!logical_operand(indices[used + d], i)) i = 0;
      const ArrayData::Dimension& dim = array.dimensions[d];
      if (i < dim.lower || i >= static_cast<int64_t>(dim.lower) + dim.count) return false;
      flat = flat * static_cast<size_t>(dim.count) + static_cast<size_t>(i - dim.lower);
    }
    Value element = array.elements[flat];
    v = std::move(element);
    used += dims;
  }
  return true;
}

}  // namespace

int EvalHost::compare_text(std::u16string_view a, std::u16string_view b) const {
  return platform::compare_text(a, b);
}

std::u16string EvalHost::upper_text(std::u16string_view text) const { return unicode_upper(text); }

Completion evaluate_part(const ExprNode& node, EvalHost& host) {
  static const CompiledExpression k_plain;
  Evaluator evaluator(k_plain, host, false);
  Value v = evaluator.run(node);
  if (evaluator.failed()) return Completion::error();
  if (v.is_string() && !v.string_escape_free() && holds_escape_mark(v.as_string()))
    v = Value::string(expand_escapes(v.as_string(), host.options().special_char));
  return v;
}

Completion evaluate_node(const ExprNode& node, EvalHost& host) {
  static const CompiledExpression k_plain;
  Evaluator evaluator(k_plain, host, false);
  Value v = evaluator.run(node);
  return evaluator.failed() ? Completion::error(std::move(v)) : Completion(std::move(v));
}

bool evaluate_indices(const NameRef& name, EvalHost& host, IndexValues& indices) {
  for (size_t k = 0; k < name.indices.size(); ++k) {
    Completion r = evaluate_part(*name.indices[k], host);
    if (r.failed()) return false;
    indices[k] = std::move(r.value);
  }
  return true;
}

namespace {

// The final step of an evaluation for a string result: its escapes are
// expanded, or the text is marked as holding none.
void finish_string(Value& v, const EvalOptions& options) {
  if (v.string_escape_free()) return;  // looked at when it was made
  if (holds_escape_mark(v.as_string())) v = Value::string(expand_escapes(v.as_string(), options.special_char));
  else v.mark_string_escape_free();
}

// The last steps of every top-level evaluation: a line change during it
// makes it a jump, a failure an error (reported here unless the frame
// holds one already); a string gets its escapes and a double its rounding.
// This is the one place where an evaluation looks at the line.
Completion finish_result(Value v, bool failed, size_t line, EvalHost& host) {
  if (host.current_line() != line) return Completion::jump();
  if (failed) {
    host.report_expression_error();
    return Completion::error();
  }
  if (v.is_string()) {
    finish_string(v, host.options());
  } else if (v.is(VarType::R8) && !survives_rounding(v.as_r8())) {
    v = Value::r8(round_number_result(v.as_r8(), host.options().round_value, host.control_word_changed()));
  }
  return v;
}

}  // namespace

Completion finish_evaluation(Value v, bool failed, size_t line, EvalHost& host) {
  return finish_result(std::move(v), failed, line, host);
}


Completion evaluate_append(const CompiledExpression& expr, EvalHost& host, Value left, AppendTarget& target,
                           bool& stored) {
  stored = false;
  size_t line = host.current_line();
  Evaluator evaluator(expr, host, false);
  Value right = evaluator.run(*expr.root->right);
  bool failed = evaluator.failed();
  Value v;
  Value text;
  Value* held = nullptr;
  if (!failed && host.current_line() == line) {
    held = target.value();
    if (!held || !held->is_string() || !left.is_string() || !held->same_string_buffer(left) ||
        !appended_text(left, right, text))
      held = nullptr;
  }
  if (held) {
    bool clean = held->string_escape_free();
    left = Value();  // the variable alone may hold the text now
    right = Value();
    size_t from = held->as_string().size();
    // "s = s + s": the variable's own text is appended to it. The text's
    // second reference goes, so that the buffer may grow where it lies.
    std::u16string_view tail = text.as_string();
    if (held->same_string_buffer(text)) text = Value();
    held->append_string(tail);
    // A text known to be free of escapes can only gain one in the new part
    // or where it meets the old one.
    size_t scan = clean && from > 0 ? from - 1 : 0;
    if (holds_escape_mark(held->as_string(), scan))
      *held = Value::string(expand_escapes(held->as_string(), host.options().special_char));
    else held->mark_string_escape_free();
    stored = true;
    return Value();
  }
  v = evaluator.sum(std::move(left), std::move(right));
  failed = failed || evaluator.failed();
  return finish_result(std::move(v), failed, line, host);
}

Completion evaluate(const CompiledExpression& expr, EvalHost& host, bool condition) {
  if (expr.empty) return Value();
  size_t line = host.current_line();
  bool failed = !expr.ok;
  Value v;
  if (!failed) {
    Evaluator evaluator(expr, host, condition);
    v = evaluator.run(*expr.root);
    failed = evaluator.failed();
    if (!failed && !expr.trailing_indices.empty()) {
      std::vector<Value> indices;
      for (const ExprPtr& index : expr.trailing_indices) {
        Evaluator nested(expr, host, false);
        indices.push_back(nested.run(*index));
        failed = failed || nested.failed();
      }
      // In the pre-check every call yields 1: its indices are checked, not applied.
      if (!host.pre_check()) failed = failed || !index_result(v, indices);
    }
  }
  return finish_result(std::move(v), failed, line, host);
}

}  // namespace vesk

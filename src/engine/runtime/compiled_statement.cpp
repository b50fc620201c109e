// Compiling statement texts into their executable form.
#include "engine/runtime/compiled_statement.h"

#include <cstdlib>

#include "engine/loader/program.h"
#include "engine/values/evaluator.h"
#include "engine/values/fast_expression.h"
#include "engine/values/member_chain.h"
#include "engine/values/operator_semantics.h"
#include "support/text.h"
#include "support/text_search.h"
#include "support/utf.h"

namespace vesk {
namespace {

// Splits on every separator and keeps empty fields, so the result always has at least one element.
// For example, "a|b|" split on '|' gives "a", "b" and "". Running i up to text.size() is what
// pushes the last field.
std::vector<std::u16string_view> fields(std::u16string_view text, char16_t separator) {
  std::vector<std::u16string_view> out;
  size_t start = 0;
  for (size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || text[i] == separator) {
      out.push_back(text.substr(start, i - start));
      start = i + 1;
    }
  }
  return out;
}

// Parses trimmed text as a base-10 integer and gives -1 when it is blank or has anything after the
// digits. For example, " 12 " gives 12 and "12x" gives -1. A written "-1" also gives -1, which
// callers read as no offset.
int32_t to_int(std::u16string_view text) {
  std::string ascii = utf16_to_utf8(trim_blanks(text));
  if (ascii.empty()) return -1;
  char* end = nullptr;
  long v = std::strtol(ascii.c_str(), &end, 10);
  return *end == '\0' ? static_cast<int32_t>(v) : -1;
}

// Trims blanks before compiling, so surrounding spaces in a field never reach the expression
// compiler.
std::unique_ptr<CompiledExpression> expression(std::u16string_view text) {
  return compile_expression(trim_blanks(text));
}

// Each case value with its CASE's offset, when every one is a number
// literal; else none.
std::vector<std::pair<double, int32_t>> number_cases(const std::vector<SelectCase>& cases) {
  // Flattens the cases in order: a CASE at offset 7 with values 1 and 2 adds (1,7) and (2,7). One
  // EMPTY word or non-constant value anywhere empties the whole table.
  std::vector<std::pair<double, int32_t>> table;
  for (const SelectCase& c : cases)
    for (size_t i = 0; i < c.values.size(); ++i) {
      if (c.empty_word[i] || !c.constants[i].is(VarType::R8)) return {};
      table.emplace_back(c.constants[i].as_r8(), c.offset);
    }
  return table;
}

// The case list "offset,a, b" of a SELECT field.
SelectCase select_case(std::u16string_view field) {
  // The offset is the text before the first comma; a field with no comma yields a case with no
  // values. The five per-value vectors are each pushed once per value, so index i refers to the
  // same value in all of them.
  SelectCase c;
  size_t comma = field.find(u',');
  c.offset = to_int(field.substr(0, comma));
  if (comma == std::u16string_view::npos) return c;
  for (const std::u16string& value : split_arguments(field.substr(comma + 1))) {
    c.empty_word.push_back(value == u"EMPTY");
    c.values.push_back(compile_expression(value));
    const CompiledExpression& e = *c.values.back();
    // Only a lone number literal without trailing indices that passes survives_rounding gets a
    // constant. Every other value stores an Empty Value so the indices stay aligned.
    bool whole = e.ok && e.root && e.trailing_indices.empty() && e.root->op == ExprOp::Literal &&
                 !e.root->string_literal && e.root->literal.is(VarType::R8) &&
                 survives_rounding(e.root->literal.as_r8());
    c.constants.push_back(whole ? e.root->literal : Value());
    // A text literal qualifies only when it has no escape mark. Its upper-cased form is made once
    // here by case_operand with the flag false.
    bool text = e.ok && e.root && e.trailing_indices.empty() && e.root->op == ExprOp::Literal &&
                e.root->string_literal && e.root->literal.is_string() &&
                !holds_escape_mark(e.root->literal.as_string());
    c.texts.push_back(text ? e.root->literal : Value());
    c.upper_texts.push_back(text ? case_operand(e.root->literal, false) : Value());
  }
  return c;
}

// The head stops at the first "(" or "["; with neither, find_first_of gives npos and the whole
// name is kept. For example, "A.B.C(1)" gives head "A.B.C", dots 2 and name_head "A".
void name_shape(CompiledStatement& s, std::u16string_view name) {
  std::u16string_view head = name.substr(0, name.find_first_of(u"(["));
  s.dots = 0;
  for (char16_t c : head) s.dots += c == u'.';
  s.name_head = std::u16string(head.substr(0, head.find(u'.')));
}

bool is_plain_name(const CompiledExpression& e) {
  return e.ok && e.root && e.trailing_indices.empty() && e.root->op == ExprOp::Name && !e.root->name->dotted &&
         e.root->name->indices.empty();
}

// NAME + operand, where the left operand is the plain name [target].
bool is_append(const CompiledExpression& e, std::u16string_view target) {
  if (!e.ok || !e.root || !e.trailing_indices.empty() || e.root->op != ExprOp::Binary ||
      e.root->binary != TokenKind::Plus)
    return false;
  const ExprNode& left = *e.root->left;
  return left.op == ExprOp::Name && !left.name->dotted && left.name->indices.empty() && left.name->name == target;
}

// Without a top-level "=", the text is a call: dotted text becomes a MemberCall with its parsed
// chain, anything else a CallStatement.
void compile_plain(CompiledStatement& s, std::u16string_view text) {
  size_t eq = assignment_position(text);
  if (eq == std::u16string_view::npos) {
    s.form = has_dot_outside(text) ? StatementForm::MemberCall : StatementForm::CallStatement;
    if (s.form == StatementForm::MemberCall) s.member.reset(parse_member_chain(text).release());
    name_shape(s, text);
    s.expr = expression(text);
    return;
  }
  // Everything after the first top-level "=" is the value, so later "=" signs belong to the
  // right-hand expression.
  std::u16string_view left = trim_blanks(text.substr(0, eq));
  std::u16string_view right = trim_blanks(text.substr(eq + 1));
  s.target = std::u16string(left);
  s.target_expr = expression(left);
  name_shape(s, left);
  // The value is compiled from index 7, just past the seven-character "THREAD " prefix; right is
  // already trimmed, so the prefix must lead it.
  if (starts_with(right, u"THREAD ")) {
    s.form = StatementForm::ThreadAssign;
    s.expr = expression(right.substr(7));
    return;
  }
  s.form = has_dot_outside(left) ? StatementForm::MemberPut : StatementForm::Assign;
  if (s.form == StatementForm::MemberPut) s.member.reset(parse_member_chain(left).release());
  s.expr = expression(right);
  // An index plan is made only for an Assign whose target is an undotted name with exactly one
  // index.
  if (s.form == StatementForm::Assign && s.target_expr->ok && s.target_expr->root &&
      s.target_expr->root->op == ExprOp::Name && !s.target_expr->root->name->dotted &&
      s.target_expr->root->name->indices.size() == 1)
    s.target_index.reset(make_index_plan(*s.target_expr->root->name->indices[0]).release());
  // Each flag below requires the one before it. Because plain_target holds only when target_expr's
  // root is a Name, the target's name can be read from that point on.
  s.plain_target = s.form == StatementForm::Assign && is_plain_name(*s.target_expr);
  s.append_to_target = s.plain_target && is_append(*s.expr, s.target_expr->root->name->name);
  s.number_assign = s.plain_target && (s.expr->fast || s.expr->plain_name);
  s.self_chain = s.number_assign && s.expr->fast && s.expr->fast->chain &&
                 s.expr->fast->steps[0].name->name == s.target_expr->root->name->name;
  // Only a call-free, non-chain plan is scanned; the loop stops at the first Local step that reads
  // the target.
  if (s.number_assign && s.expr->fast && !s.expr->fast->chain && !s.expr->fast->calls) {
    const std::vector<FastStep>& steps = s.expr->fast->steps;
    for (size_t i = 0; i < steps.size() && s.target_step < 0; ++i)
      if (steps[i].op == FastOp::Local && steps[i].name->name == s.target_expr->root->name->name)
        s.target_step = static_cast<int32_t>(i);
  }
}

}  // namespace

// A quote toggles quoted mode, and bracket and parenthesis depth is tracked outside quotes. So
// `A[B.C]` and `"x.y"` give false, while `A.B(1)` gives true.
bool has_dot_outside(std::u16string_view text) {
  int depth = 0;
  bool quoted = false;
  for (char16_t c : text) {
    if (c == u'"') quoted = !quoted;
    if (quoted) continue;
    if (c == u'[' || c == u'(') ++depth;
    if (c == u']' || c == u')') --depth;
    if (c == u'.' && depth == 0) return true;
  }
  return false;
}

// Uses the same scan as has_dot_outside: in `A[I=1] = 2` the "=" inside the brackets is skipped
// and the second "=" is returned.
size_t assignment_position(std::u16string_view text) {
  int depth = 0;
  bool quoted = false;
  for (size_t i = 0; i < text.size(); ++i) {
    char16_t c = text[i];
    if (c == u'"') quoted = !quoted;
    if (quoted) continue;
    if (c == u'(' || c == u'[') ++depth;
    if (c == u')' || c == u']') --depth;
    if (c == u'=' && depth == 0) return i;
  }
  return std::u16string_view::npos;
}

std::unique_ptr<CompiledStatement> compile_statement(std::u16string_view text, int32_t kind) {
  auto s = std::make_unique<CompiledStatement>();
  s->text = std::u16string(text);
  // An error marker prefix makes a Marker whose text is the rest after the marker; no field
  // splitting is done.
  if (starts_with(text, k_error_marker)) {
    s->form = StatementForm::Marker;
    s->text = std::u16string(text.substr(std::u16string_view(k_error_marker).size()));
    return s;
  }
  // fields always returns at least one element, so f[0] exists for every kind below.
  std::vector<std::u16string_view> f = fields(text, k_field_separator);
  switch (static_cast<StatementKind>(kind)) {
    case StatementKind::Other:
      if (!trim_blanks(text).empty()) compile_plain(*s, trim_blanks(text));
      else s->blank = true;
      break;
    case StatementKind::Ifb:
      s->form = StatementForm::Ifb;
      s->expr = expression(f[0]);
      // Fields 1 to 3 fill the elseif, else and endif offsets, and a missing field gives -1. For
      // example, fields cond, 5, 8 give offsets 5, 8 and -1.
      for (int i = 0; i < 3; ++i) s->offsets[i] = f.size() > size_t(i + 1) ? to_int(f[i + 1]) : -1;
      break;
    case StatementKind::For:
      s->form = StatementForm::For;
      s->target = std::u16string(trim_blanks(f[0]));
      s->target_expr = expression(f[0]);
      // The fields needed are variable, start, end, step and closer offset. With fewer than five,
      // the three expressions stay null and offsets[0] stays -1.
      if (f.size() >= 5) {
        s->expr = expression(f[1]);
        s->end_expr = expression(f[2]);
        s->step_expr = expression(f[3]);
        s->offsets[0] = to_int(f[4]);
      }
      break;
    case StatementKind::While:
    case StatementKind::Repeat:
      s->form = kind == int32_t(StatementKind::While) ? StatementForm::While : StatementForm::Repeat;
      s->expr = expression(f[0]);
      s->offsets[0] = f.size() > 1 ? to_int(f[1]) : -1;
      break;
    case StatementKind::Select:
      s->form = StatementForm::Select;
      s->expr = expression(f[0]);
      // Each field after the selector is "offset,values". A field whose word after the comma is
      // DEFAULT and that is second to last sets default_offset, the last field sets end_offset,
      // and the rest are cases. For example, expr, "3,1", "6,DEFAULT", "9" gives one case at 3,
      // default 6 and end 9.
      for (size_t i = 1; i < f.size(); ++i) {
        std::u16string_view field = f[i];
        std::u16string_view word = trim_blanks(field.substr(field.find(u',') + 1));
        if (field.find(u',') != std::u16string_view::npos && word == u"DEFAULT" && i + 2 == f.size()) {
          s->default_offset = to_int(field.substr(0, field.find(u',')));
        } else if (i + 1 == f.size()) {
          s->end_offset = to_int(field.substr(0, field.find(u',')));
        } else {
          s->cases.push_back(select_case(field));
        }
      }
      // The number table is built only after all cases exist, since a single non-literal value
      // empties it.
      s->number_cases = number_cases(s->cases);
      break;
    case StatementKind::Try: {
      // TRY fields are separated by spaces. For example, "1 5 9" gives number 1 and offsets 5 and
      // 9. A double space yields an empty field, which to_int reads as -1.
      std::vector<std::u16string_view> n = fields(trim_blanks(text), u' ');
      s->form = StatementForm::Try;
      s->number = n.size() > 0 ? to_int(n[0]) : 0;
      s->offsets[0] = n.size() > 1 ? to_int(n[1]) : -1;
      s->offsets[1] = n.size() > 2 ? to_int(n[2]) : -1;
      break;
    }
    case StatementKind::Finally: s->form = StatementForm::Finally; break;
    case StatementKind::Except: s->form = StatementForm::Except; break;
    case StatementKind::Else: s->form = StatementForm::Else; break;
    case StatementKind::Print:
      s->form = StatementForm::Print;
      s->expr = expression(text);
      break;
    case StatementKind::ExitExit:
      s->form = StatementForm::ExitExit;
      s->expr = expression(text);
      break;
    case StatementKind::Thread:
      s->form = StatementForm::Thread;
      s->expr = expression(text);
      break;
    case StatementKind::Call: s->form = StatementForm::Call; break;
    case StatementKind::DefDll: s->form = StatementForm::DefDll; break;
    case StatementKind::Dim: s->form = StatementForm::Dim; break;
    case StatementKind::HashTbl: s->form = StatementForm::HashTbl; break;
    case StatementKind::Break:
    case StatementKind::Continue:
      s->form = kind == int32_t(StatementKind::Break) ? StatementForm::Break : StatementForm::Continue;
      // A blank operand counts one level; a non-numeric operand gives -1.
      s->number = trim_blanks(text).empty() ? 1 : to_int(text);
      break;
    case StatementKind::Exit: s->form = StatementForm::Exit; break;
    case StatementKind::With: s->form = StatementForm::With; s->expr = expression(text); break;
    case StatementKind::EndWith: s->form = StatementForm::EndWith; break;
    case StatementKind::ComErrIgn: s->form = StatementForm::ComErrIgn; break;
    case StatementKind::ComErrRet: s->form = StatementForm::ComErrRet; break;
    default: break;  // closers and the no-operation statement
  }
  return s;
}

}  // namespace vesk

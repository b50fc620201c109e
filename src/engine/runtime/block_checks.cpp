// The check pass: functions in order of definition, then the check entries
// that lead to markers between functions; within a function its markers
// first, then its parameters, then its body statement by statement.
#include "engine/runtime/block_checks.h"

#include <algorithm>
#include <cstdint>
#include <exception>

#include "engine/loader/prepass.h"
#include "engine/runtime/check_host.h"
#include "engine/runtime/flat_body.h"
#include "engine/values/conversion.h"
#include "support/messages.h"
#include "support/text.h"
#include "support/utf.h"

namespace vesk {
namespace {

// Walks the loaded program once, function by function, and fills [m_error] at the first statement
// that fails. Each check returns false exactly when it has reported, so a single false ends the
// whole pass.
class BlockChecker {
 public:
  BlockChecker(Interpreter& interpreter, LoadError& error)
      : m_host(interpreter), m_p(interpreter.program()), m_error(error) {}

  bool run();

 private:
  // [check_entry] marks a pseudo function that the pre-pass made only so that a marker between
  // functions is reached. Such an entry is scanned for markers but never checked as a body.
  bool function(const std::u16string& name, const FunctionEntry& entry, bool check_entry);
  bool statement(int32_t k);
  // Always answers false, so that a check can end with "return report(...)".
  bool report(int32_t statement, std::u16string message);
  // Reports the host's error, or [fallback] when the failed check had none.
  bool fail_at(int32_t k, std::u16string fallback) { return report(k, m_host.error_or(std::move(fallback))); }
  bool number(int32_t k, const CompiledExpression& e, std::u16string_view code);
  bool well_formed(int32_t k, const CompiledExpression& e, std::u16string_view code);
  bool plain(int32_t k, const CompiledStatement& s);
  bool for_loop(int32_t k, const CompiledStatement& s);
  bool case_list(int32_t k);
  bool dim(int32_t k);
  bool dim_item(int32_t k, std::u16string_view item);
  bool hashtbl(int32_t k);
  bool jump(int32_t k, bool is_break);
  bool with(int32_t k, const CompiledStatement& s);
  bool end_with(int32_t k);
  bool nested(int32_t header, int32_t end);
  static std::u16string expression_message() { return message(MessageId::ExpressionWrongPreCheck); }

  // Holds the check-time frames, locals and compiled statements; begin_function() gives it a fresh
  // frame for each function.
  CheckHost m_host;
  const Program& m_p;
  LoadError& m_error;
};

// Definitions are checked first, in the order of function_names, whose entries run parallel to
// functions. Check entries come after, so a marker inside a function is reported with its
// function.
bool BlockChecker::run() {
  try {
    for (int32_t i = 0; i < static_cast<int32_t>(m_p.functions.size()); ++i)
      if (!function(m_p.function_names.name_at(i), m_p.functions[i], false)) return false;
    for (size_t i = 0; i < m_p.check_entries.size(); ++i)
      if (!function(m_p.check_entry_names[i], m_p.check_entries[i], true)) return false;
  } catch (const std::exception& e) {
    // An exception escaping a check is turned into a report with no statement (-1) rather than
    // leaving the pass.
    return report(-1, u"ChkKB_Main:" + utf8_to_utf16(e.what()));
  }
  return true;
}

bool BlockChecker::report(int32_t statement, std::u16string message) {
  m_error.message = std::move(message);
  m_error.statement = statement;
  return false;
}

// Markers planted by the pre-pass are reported before anything else in the function, as they are
// met in the scan for its FEND.
bool BlockChecker::function(const std::u16string& name, const FunctionEntry& entry, bool check_entry) {
  const int32_t size = static_cast<int32_t>(m_p.code.size());
  const int32_t header = entry.header;
  // A check entry starts on the statement before its marker, which may be
  // the FEND of the function before it.
  int32_t end = -1;
  // The header is clamped to 0 because a check entry made for the program's first statement starts
  // at -1.
  for (int32_t k = std::max(header, 0); k < size; ++k) {
    const std::u16string& text = m_p.code[k];
    if (starts_with(text, k_error_marker))
      return report(k, text.substr(std::u16string_view(k_error_marker).size()));
    // "k > header" keeps the scan from ending on the FEND that a check entry may start on; that
    // FEND belongs to the function before it.
    if (k > header && m_p.kinds[k] == int32_t(StatementKind::Fend)) {
      end = k;
      break;
    }
  }
  // A check entry ends here: its scan either reported the marker or found none.
  if (check_entry) return true;
  if (end < 0) return report(header, message(MessageId::CheckFendMissing, name));

  const std::u16string& head = m_p.code[header];
  std::u16string module;
  // The part before the first dot names the module. For example, "M.F" checks in module M. An
  // included file's procedure is the exception: it is named after its path, so a dot there means
  // nothing.
  if (size_t dot = name.find(u'.'); dot != std::u16string::npos && !is_file_header(head)) module = name.substr(0, dot);
  m_host.begin_function(std::move(module));
  // The parameters are declared as locals before the body, so that the body's reads of them
  // resolve.
  ParameterList params = read_parameters(head);
  if (!params.error.empty()) return report(header, params.error);
  for (const CheckedParameter& p : params.parameters) m_host.declare_local(p.name, p.dimensions);

  // Only the statements between the header and its FEND are checked. An exception in one of them
  // is reported at that statement.
  for (int32_t k = header + 1; k < end; ++k) {
    bool ok = false;
    try {
      ok = statement(k);
    } catch (const std::exception& e) {
      return report(k, u"ChkKB_Koubun:" + utf8_to_utf16(e.what()));
    }
    if (!ok) return false;
  }
  // Runs only once every statement has passed, so a nesting error never hides an expression error
  // above it.
  return nested(header, end);
}

// Blocks nest: each lies inside the part of the block around it that it
// starts in, as the body's code needs them.
bool BlockChecker::nested(int32_t header, int32_t end) {
  FlatBody flat = flat_body(m_p, header, end - header,
                            [this](int32_t k) -> const CompiledStatement& { return m_host.compiled(k); });
  // [refused] is an offset from the header, and negative when every block nests. For example,
  // header 10 with refused 3 reports statement 13.
  if (flat.refused < 0) return true;
  int32_t k = header + flat.refused;
  return report(k, refusal_message(m_host.compiled(k), static_cast<StatementKind>(m_p.kinds[k])));
}

bool BlockChecker::statement(int32_t k) {
  const std::u16string& text = m_p.code[k];
  CheckFrame& frame = m_host.frame();
  // loop_depth counts the open FOR, WHILE and REPEAT loops at this point of the body; jump() uses
  // it to judge BREAK and CONTINUE.
  switch (static_cast<StatementKind>(m_p.kinds[k])) {
    case StatementKind::For:
      if (!for_loop(k, m_host.compiled(k))) return false;
      ++frame.loop_depth;
      return true;
    case StatementKind::While:
      if (!number(k, *m_host.compiled(k).expr, u"SyntaxError-90")) return false;
      ++frame.loop_depth;
      return true;
    case StatementKind::Repeat:
      ++frame.loop_depth;
      return true;
    case StatementKind::Until:
      // The condition is judged where it stands, after the loop's body.
      if (!number(k, *compile_expression(trim_blanks(text)), u"SyntaxError-90")) return false;
      [[fallthrough]];
    case StatementKind::Next:
    case StatementKind::Wend:
      // Clamped at 0, so an unpaired closer cannot drive the depth negative. The pairing itself is
      // judged later by nested().
      frame.loop_depth = std::max(frame.loop_depth - 1, 0);
      return true;
    case StatementKind::Ifb: return number(k, *m_host.compiled(k).expr, u"SyntaxError-90");
    case StatementKind::Select: return well_formed(k, *m_host.compiled(k).expr, u"SyntaxError-90");
    case StatementKind::Case: return case_list(k);
    case StatementKind::Print:
    case StatementKind::ExitExit: return well_formed(k, *m_host.compiled(k).expr, expression_message());
    case StatementKind::Thread: return m_host.thread_call(*m_host.compiled(k).expr) || fail_at(k, expression_message());
    case StatementKind::Dim: return dim(k);
    case StatementKind::HashTbl: return hashtbl(k);
    case StatementKind::Break: return jump(k, true);
    case StatementKind::Continue: return jump(k, false);
    case StatementKind::Exit: return trim_blanks(text).empty() || report(k, u"SyntaxError-100");
    case StatementKind::Call: return m_host.include_call(text) || fail_at(k, expression_message());
    case StatementKind::With: return with(k, m_host.compiled(k));
    case StatementKind::EndWith: return end_with(k);
    case StatementKind::Other: return trim_blanks(text).empty() || plain(k, m_host.compiled(k));
    default: return true;  // closers, middles and declarations the pre-pass took
  }
}

// A condition: a well-formed expression that gives a number.
bool BlockChecker::number(int32_t k, const CompiledExpression& e, std::u16string_view code) {
  // A failed evaluation reports the host's own error when it has one. A value that is not a number
  // reports [code] itself.
  Value v;
  if (!m_host.value(e, &v)) return fail_at(k, std::u16string(code));
  if (!to_double(v).ok()) return report(k, std::u16string(code));
  return true;
}

bool BlockChecker::well_formed(int32_t k, const CompiledExpression& e, std::u16string_view code) {
  return m_host.value(e) || fail_at(k, std::u16string(code));
}

// Every comma-separated item of a CASE must be a well-formed expression; its type is not judged
// here.
bool BlockChecker::case_list(int32_t k) {
  for (const std::u16string& item : split_arguments(m_p.code[k]))
    if (!well_formed(k, *compile_expression(item), u"SyntaxError-90")) return false;
  return true;
}

// Assignments, call statements and member calls.
bool BlockChecker::plain(int32_t k, const CompiledStatement& s) {
  if (s.form == StatementForm::CallStatement) return m_host.call_statement(s) || fail_at(k, expression_message());
  if (s.form == StatementForm::MemberCall) return m_host.member_call_statement(s) || fail_at(k, expression_message());
  std::u16string_view text = trim_blanks(m_p.code[k]);
  size_t eq = assignment_position(text);
  if (eq == std::u16string_view::npos) return true;
  if (eq == 0 || text[eq - 1] == u':') return report(k, u"SyntaxError-103");
  if (trim_blanks(text.substr(eq + 1)).empty()) return report(k, u"SyntaxError-104");
  bool right = s.form == StatementForm::ThreadAssign ? m_host.thread_call(*s.expr) : m_host.value(*s.expr);
  if (!right) return fail_at(k, expression_message());
  return m_host.assignment_target(s.target, *s.target_expr) || fail_at(k, expression_message());
}

// In the order the loop itself takes them: start, variable, end, step.
bool BlockChecker::for_loop(int32_t k, const CompiledStatement& s) {
  // All three expressions must be present; a missing one reports 95 before any is evaluated.
  if (!s.expr || !s.end_expr || !s.step_expr) return report(k, u"SyntaxError-95");
  if (!number(k, *s.expr, u"SyntaxError-95")) return false;
  if (!m_host.assignment_target(s.target, *s.target_expr)) return fail_at(k, expression_message());
  return number(k, *s.end_expr, u"SyntaxError-96") && number(k, *s.step_expr, u"SyntaxError-97");
}

// dim -> item { "," item } ; item -> name { "[" [bounds] "]" } [ "=" values ]
// An array with an initial list is one item, commas and all.
bool BlockChecker::dim(int32_t k) {
  // When both "=" and "[" stand past the start, the body is taken as a single item. So "A[3] = 1,
  // 2, 3" is one array with three values, while "A, B = 2" splits into two items.
  std::u16string_view body = trim_blanks(m_p.code[k]);
  if (body.empty()) return report(k, u"SyntaxError-70");
  size_t eq = assignment_position(body), bracket = body.find(u'[');
  if (eq != std::u16string_view::npos && bracket != std::u16string_view::npos && eq > 0 && bracket > 0)
    return dim_item(k, body);
  for (const std::u16string& item : split_arguments(body))
    if (!dim_item(k, item)) return false;
  return true;
}

// The name is what stands before the first "[". An empty name reports 75 when brackets follow it,
// and 70 otherwise. A "=" with nothing after it reports 71.
bool BlockChecker::dim_item(int32_t k, std::u16string_view item) {
  if (item.empty()) return report(k, u"SyntaxError-70");
  size_t at = assignment_position(item);
  std::u16string_view left = trim_blanks(item.substr(0, at));
  size_t open = left.find(u'[');
  std::u16string name(trim_blanks(left.substr(0, open)));
  if (name.empty()) return report(k, open != std::u16string_view::npos ? u"SyntaxError-75" : u"SyntaxError-70");
  std::u16string_view right;
  if (at != std::u16string_view::npos) {
    right = trim_blanks(item.substr(at + 1));
    if (right.empty()) return report(k, u"SyntaxError-71");
  }
  if (std::u16string e = VariableStore::reserved_error(name); !e.empty()) return report(k, e);
  if (std::u16string e = VariableStore::name_error(name); !e.empty()) return report(k, e);
  int32_t dimensions = 0;
  // Walks the bracket groups in turn, skipping blanks between them; anything else after a group
  // reports 70. Each part of each group is one dimension, so "A[2][3, 4]" has 3.
  for (size_t i = open; i != std::u16string_view::npos && i < left.size();) {
    size_t close = left.find(u']', i);
    if (left[i] != u'[' || close == std::u16string_view::npos) return report(k, u"SyntaxError-70");
    std::vector<std::u16string> parts = split_arguments(left.substr(i + 1, close - i - 1));
    // Empty brackets still count one dimension; the values then size it.
    if (parts.empty()) parts.emplace_back();
    for (const std::u16string& part : parts) {
      ++dimensions;
      if (part.empty()) continue;  // NAME[] = a, b: sized by its values
      Value bound;
      if (!m_host.value(*compile_expression(part), &bound)) return fail_at(k, u"SyntaxError-70");
      if (!to_double(bound).ok()) return report(k, u"SyntaxError-70");
    }
    i = close + 1;
    while (i < left.size() && left[i] == u' ') ++i;
  }
  // A plain variable takes its whole right side as one value, while an array splits it into a
  // list.
  if (!right.empty()) {
    std::vector<std::u16string> values;
    if (open == std::u16string_view::npos) values.emplace_back(right);
    else values = split_arguments(right);
    for (const std::u16string& v : values)
      if (!m_host.value(*compile_expression(v))) return fail_at(k, expression_message());
  }
  // The name is declared only after all its parts pass, so later statements in this function see
  // it and a second DIM of it is refused.
  if (m_host.is_local(name)) return report(k, message(MessageId::VariableAlreadyDefined, name));
  m_host.declare_local(name, dimensions);
  return true;
}

// A hash table's name may hold no brackets (73). An initializer after "=" is checked as an
// expression before the name is tested against reserved words.
bool BlockChecker::hashtbl(int32_t k) {
  for (const std::u16string& item : split_arguments(m_p.code[k])) {
    size_t at = assignment_position(item);
    std::u16string name(trim_blanks(std::u16string_view(item).substr(0, at)));
    if (name.empty() || name.find_first_of(u"[]") != std::u16string::npos) return report(k, u"SyntaxError-73");
    if (at != std::u16string::npos &&
        !m_host.value(*compile_expression(trim_blanks(std::u16string_view(item).substr(at + 1)))))
      return fail_at(k, expression_message());
    if (std::u16string e = VariableStore::reserved_error(name); !e.empty()) return report(k, e);
    m_host.declare_hash(name);
  }
  return true;
}

// BREAK and CONTINUE: inside a loop; a count from 1 to the loop depth.
bool BlockChecker::jump(int32_t k, bool is_break) {
  int32_t depth = m_host.frame().loop_depth;
  if (depth == 0)
    return report(k, message(is_break ? MessageId::CheckBreakOutsideLoop : MessageId::CheckContinueOutsideLoop));
  std::u16string_view operand = trim_blanks(m_p.code[k]);
  if (operand.empty()) return true;
  int64_t count = 0;
  // At most 9 characters are accepted, so the decimal value stays far inside int64 before it is
  // compared with the depth. For example, at depth 2, "BREAK 3" is refused and "BREAK 2" passes.
  bool digits = operand.size() <= 9;
  for (size_t i = 0; digits && i < operand.size(); ++i) {
    digits = operand[i] >= u'0' && operand[i] <= u'9';
    count = count * 10 + (operand[i] - u'0');
  }
  if (!digits || count < 1 || count > depth)
    return report(k, message(is_break ? MessageId::CheckBreakCountWrong : MessageId::CheckContinueCountWrong));
  return true;
}

// The operand becomes the current subject. THIS stands for the frame's module name, a module's
// name stands for itself, and anything else is evaluated. GLOBAL is refused (101), as is an empty
// operand (102).
bool BlockChecker::with(int32_t k, const CompiledStatement& s) {
  CheckFrame& frame = m_host.frame();
  std::u16string_view operand = trim_blanks(m_p.code[k]);
  if (operand.empty()) return report(k, u"SyntaxError-102");
  if (operand == u"GLOBAL") return report(k, u"SyntaxError-101");
  Value target;
  if (operand == u"THIS") {
    target = Value::string(frame.module_name);
  } else if (m_p.is_module(operand)) {
    target = Value::string(std::u16string(operand));
  } else if (!m_host.value(*s.expr, &target)) {
    return fail_at(k, expression_message());
  }
  // The stack keeps each open WITH's subject, so that end_with() can restore the enclosing one.
  frame.with_stack.push_back({k, target});
  frame.with_subject = target;
  return true;
}

bool BlockChecker::end_with(int32_t k) {
  CheckFrame& frame = m_host.frame();
  // After the pop, the subject becomes the enclosing WITH's target, or an empty Value when none is
  // open.
  if (frame.with_stack.empty()) return report(k, message(MessageId::CheckWithUnpaired));
  frame.with_stack.pop_back();
  frame.with_subject = frame.with_stack.empty() ? Value() : frame.with_stack.back().target;
  return true;
}

}  // namespace

bool check_blocks(Interpreter& interpreter, LoadError& error) {
  // The error is reset first, so a pass that succeeds leaves no message from an earlier call.
  error = LoadError();
  if (!BlockChecker(interpreter, error).run()) return false;
  // A newcomer's script whose main code stands below a definition runs
  // nothing of it: the check says so, and the run goes on.
  const Program& program = interpreter.program();
  // outside_statement is the first main-code statement the pre-pass found below a definition. It
  // gives a warning only, and the result stays true.
  if (program.outside_statement >= 0)
    interpreter.output().warn(message(MessageId::OutsideMainWarning), location_text(program, program.outside_statement));
  return true;
}

}  // namespace vesk

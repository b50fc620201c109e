// The program generator: a script's source lines from a stream of choices.
//
// Names: the main script and the general functions have the numbers V0,
// V1, the texts S0, S1, the array A0[3], the table M0[2][2] and the hash
// table H0, each set up at the start of their body; loop counters are I0,
// I1, I2 by the depth of FOR loops. General functions are
// FUNCTION Fk(D, P, Q) or PROCEDURE Fk(D, P, VAR R); number functions are
// FUNCTION NFk(N, X, Y). The global G0 and the global hash table HG are
// read and changed everywhere.
//
// Why every program ends: each loop's body starts by counting a pass in
// the global PASSES and leaves the loop once the run has made
// k_pass_budget of them; a general function leaves at once when its depth
// D is below 0 and passes D - 1 to every call (the main script passes a
// small literal); a number function answers without calls when N is at
// most 0 and passes N - 1, never assigning N. Calls go only to functions
// of the same or a lower number.
#include "program_generator.h"

#include <algorithm>
#include <iterator>
#include <random>

namespace vesk::diff {

int Choices::below(int count) {
  if (count <= 1 || m_next >= m_bytes.size()) return 0;
  return static_cast<unsigned char>(m_bytes[m_next++]) % count;
}

std::string seed_bytes(uint32_t seed, size_t size) {
  std::mt19937 random(seed);
  std::string bytes(size, '\0');
  for (char& byte : bytes) byte = static_cast<char>(random() & 0xFF);
  return bytes;
}

namespace {

constexpr int k_pass_budget = 40;
constexpr int k_max_statements = 80;
constexpr int k_max_block_depth = 3;
constexpr int k_max_expression_depth = 3;
constexpr int k_max_number_calls = 2;
constexpr int k_max_body_calls = 4;

// Texts and numbers that meet the conversions' edges: empty, blanks,
// numeric text, non-ASCII letters, fractions, the 32-bit limit, overflow.
constexpr const char* k_texts[] = {"", "a", "abc", " x y ", "12", "1.5", "-3", "AbC", "\xC3\x84" "b", "\xE3\x81\x82", "a,b"};
constexpr const char* k_numbers[] = {"0",   "1",    "2",          "3",    "-1",     "7",    "0.5",
                                     "1.25", "10", "-2.5", "2147483647", "100000", "0.1"};
// The values variables start with: also one that no 64-bit integer holds,
// which the checks would refuse as a literal operand of MOD or AND.
constexpr const char* k_start_values[] = {"0", "1", "-1", "2.5", "7", "2147483647", "1E300", "1E-300", "0.1"};
// MOD fails on a divisor that rounds to 0, which random operands often are:
// it comes less often than the others.
constexpr const char* k_arithmetic[] = {" + ", " - ", " * ", " / ", " + ", " - ", " * ", " / ", " MOD "};
constexpr const char* k_comparisons[] = {" = ", " <> ", " < ", " > ", " <= ", " >= "};
constexpr const char* k_logical[] = {" AND ", " OR ", " XOR "};

struct Function {
  enum class Kind { Function, Procedure, Numbers } kind;
  std::string name;
  bool may_try = false;  // a body without TRY can run as code
  bool default_q = false;
};

// What the code being generated may use.
struct Scope {
  bool in_function = false;
  bool has_result = false;  // a FUNCTION: RESULT can be read and set
  bool in_finally = false;  // no EXIT, BREAK or CONTINUE may leave a FINALLY part
  int function = -1;  // a general function: the highest one it may call
  int loops = 0;
  int counters = 0;  // FOR loops around: their counters I0, I1 ... can be read
  bool may_try = true;
  int tries = 0;  // TRY parts with EXCEPT around: a failure there is caught
};

class Generator {
 public:
  explicit Generator(Choices& choices) : m_c(choices) {}

  std::vector<std::string> program() {
    plan_functions();
    line("PUBLIC PASSES = 0");
    line("PUBLIC G0 = " + std::string(pick(k_start_values)));
    constexpr const char* global_options[] = {"", " = HASH_SORT", " = HASH_CASECARE"};
    line("PUBLIC HASHTBL HG" + std::string(pick(global_options)));
    // A main script without TRY can run as code too.
    Scope main;
    main.may_try = m_c.chance(70);
    body_prelude(main);
    statements(main, 2 + m_c.below(12), 0);
    line("PRINT \"end \" + PASSES");
    for (size_t i = 0; i < m_functions.size(); ++i) function_body(static_cast<int>(i));
    return std::move(m_lines);
  }

 private:
  template <size_t N>
  const char* pick(const char* const (&table)[N]) {
    return table[m_c.below(static_cast<int>(N))];
  }
  std::string text_literal() { return std::string("\"") + pick(k_texts) + "\""; }
  void line(const std::string& text) { m_lines.push_back(std::string(static_cast<size_t>(m_indent) * 2, ' ') + text); }

  void plan_functions() {
    int general = m_c.below(4), numbers = m_c.below(3);
    for (int i = 0; i < general; ++i) {
      Function f{m_c.chance(35) ? Function::Kind::Procedure : Function::Kind::Function, "F" + std::to_string(i)};
      f.may_try = m_c.chance(50);
      f.default_q = f.kind == Function::Kind::Function && m_c.chance(30);
      m_functions.push_back(f);
    }
    for (int i = 0; i < numbers; ++i)
      m_functions.push_back({Function::Kind::Numbers, "NF" + std::to_string(i)});
  }

  // The variables a general body starts with.
  void body_prelude(const Scope& scope) {
    line("V0 = " + std::string(scope.in_function ? "P" : pick(k_start_values)));
    line("V1 = " + std::string(pick(k_start_values)));
    line("S0 = " + text_literal());
    line("S1 = " + (scope.in_function && m_c.chance(50) ? std::string("Q") : text_literal()));
    if (m_c.chance(50)) {
      line("DIM A0[3]");
    } else {
      line("DIM A0[] = " + std::string(pick(k_numbers)) + ", " + text_literal() + ", " + pick(k_numbers) + ", " +
           text_literal());
    }
    line("DIM M0[2][2]");
    // The table's options change its key order and how keys compare.
    constexpr const char* options[] = {"", "", " = HASH_SORT", " = HASH_CASECARE", " = HASH_CASECARE OR HASH_SORT"};
    line("HASHTBL H0" + std::string(pick(options)));
  }

  void function_body(int index) {
    const Function& f = m_functions[static_cast<size_t>(index)];
    m_lines.push_back("");
    if (f.kind == Function::Kind::Numbers) return number_function(index);
    bool procedure = f.kind == Function::Kind::Procedure;
    line(std::string(procedure ? "PROCEDURE " : "FUNCTION ") + f.name + "(D, P, " +
         (procedure ? "VAR R" : f.default_q ? "Q = 1" : "Q") + ")");
    ++m_indent;
    line("IF D < 0 THEN EXIT");
    m_body_calls = 0;
    if (procedure) line("Q = R");
    Scope scope;
    scope.in_function = true;
    scope.function = index;
    scope.may_try = f.may_try;
    scope.has_result = !procedure;
    body_prelude(scope);
    statements(scope, 1 + m_c.below(8), 0);
    line((procedure ? "R = " : "RESULT = ") + kept([&] { return any_expression(scope, 2); }));
    --m_indent;
    line("FEND");
  }

  // The main script's own statements are often under a TRY of their own,
  // so that a run goes on past a failure and reaches more of the script.
  void statements(Scope& scope, int count, int depth) {
    for (int i = 0; i < count && m_statements < k_max_statements; ++i) {
      if (depth == 0 && !scope.in_function && scope.may_try && m_c.chance(40)) try_block(scope, depth);
      else statement(scope, depth);
    }
  }

  void loop_guard() {
    line("PASSES = PASSES + 1");
    line("IF PASSES > " + std::to_string(k_pass_budget) + " THEN BREAK");
  }

  void statement(Scope& scope, int depth) {
    ++m_statements;
    bool nested = depth < k_max_block_depth;
    switch (m_c.below(28)) {
      case 24: element_chain(scope); break;
      case 25:
        // A function that changes G0 while an expression that reads G0
        // calls it shows the order of evaluation.
        if (scope.in_function && !scope.in_finally && m_c.chance(50)) line("IF " + condition(scope) + " THEN EXIT");
        else line("G0 = G0 + " + kept([&] { return operand(number_expression(scope, 1)); }, 0));
        break;
      case 26:
        if (scope.has_result) line("RESULT = RESULT + " + kept([&] { return operand(any_expression(scope, 1)); }, 0));
        else line("PRINT G0");
        break;
      case 0: case 1: {
        std::string target = number_variable(scope);
        line(target + " = " + kept([&] { return number_expression(scope, k_max_expression_depth); }));
        break;
      }
      case 2: {
        std::string target = text_variable();
        line(target + " = " + kept([&] { return text_expression(scope, k_max_expression_depth); }));
        break;
      }
      case 3: case 4: {
        std::string s = text_variable();
        line(s + " = " + s + " + " + kept([&] { return operand(any_expression(scope, 1)); }, 0));
        break;
      }
      case 5: line("V0 = V0 + " + kept([&] { return operand(number_expression(scope, 1)); }, 0)); break;
      case 6: {
        std::string target = "A0[" + target_index(scope) + "]";
        line(target + " = " + kept([&] { return any_expression(scope, 2); }));
        break;
      }
      case 7: {
        std::string target = "M0[" + target_index(scope) + "][" + target_index(scope) + "]";
        line(target + " = " + kept([&] { return any_expression(scope, 2); }));
        break;
      }
      case 8: {
        std::string target = hash_name() + "[" + target_key(scope) + "]";
        line(target + " = " + kept([&] { return any_expression(scope, 2); }));
        break;
      }
      case 9: case 10: line("PRINT " + any_expression(scope, k_max_expression_depth)); break;
      case 11: line("IF " + condition(scope) + " THEN " + simple(scope) + (m_c.chance(40) ? " ELSE " + simple(scope) : "")); break;
      case 12: if (nested) ifb(scope, depth); else line("PRINT V1"); break;
      case 13: if (nested) for_loop(scope, depth); else line("PRINT S1"); break;
      case 14: if (nested) while_loop(scope, depth); else line("PRINT V0"); break;
      case 15: if (nested) repeat_loop(scope, depth); else line("PRINT S0"); break;
      case 16: if (nested) select(scope, depth); else line("PRINT A0[0]"); break;
      case 17: case 18: if (nested && scope.may_try) try_block(scope, depth); else line(raiser_or_print(scope)); break;
      case 19: line(kept([&] { return call(scope, true); })); break;
      case 20: if (scope.loops > 0) line(loop_jump(scope, true)); else line("PRINT " + condition(scope)); break;
      case 21: hash_step(scope, depth); break;
      case 22: line(raiser_or_print(scope)); break;
      default: line("PRINT " + operand(any_expression(scope, 1)) + " + \"|\" + " + operand(any_expression(scope, 1))); break;
    }
  }

  // An element set from its own value: A0[i] = A0[i] + x and the like.
  void element_chain(Scope& scope) {
    std::string target;
    switch (m_c.below(3)) {
      case 0: target = "A0[" + target_index(scope) + "]"; break;
      case 1: target = "M0[" + target_index(scope) + "][" + target_index(scope) + "]"; break;
      default: target = hash_name() + "[" + target_key(scope) + "]"; break;
    }
    std::string read = target;
    if (read[0] == 'M') read = "M0[" + read.substr(3, read.find(']') - 3) + ", " + read.substr(read.find('[', 3) + 1);
    if (m_c.chance(60)) {
      line(target + " = " + read + " + " + kept([&] { return operand(any_expression(scope, 1)); }, 0));
    } else {
      constexpr const char* ops[] = {" - ", " * "};
      line(target + " = " + read + pick(ops) + kept([&] { return operand(number_expression(scope, 1)); }, 0));
    }
  }

  // A statement that fits after THEN on one line.
  std::string simple(Scope& scope) {
    switch (m_c.below(6)) {
      case 0: return "PRINT " + any_expression(scope, 2);
      case 1: {
        std::string target = number_variable(scope);
        return target + " = " + kept([&] { return number_expression(scope, 2); });
      }
      case 2:
        return scope.loops > 0 ? loop_jump(scope, false)
                               : "S0 = S0 + " + kept([&] { return text_expression(scope, 1); }, 0);
      case 3: return kept([&] { return call(scope, true); });
      case 4: return raiser_or_print(scope);
      default: {
        std::string target = "A0[" + target_index(scope) + "]";
        return target + " = " + kept([&] { return any_expression(scope, 1); });
      }
    }
  }

  // BREAK or CONTINUE, perhaps of outer loops; [guarded] under a one-line
  // IF of its own when it is a statement of its own.
  std::string loop_jump(Scope& scope, bool guarded) {
    std::string word = m_c.chance(50) ? "BREAK" : "CONTINUE";
    if (scope.loops > 1 && m_c.chance(30)) word += " " + std::to_string(1 + m_c.below(scope.loops));
    return guarded && m_c.chance(70) ? "IF " + condition(scope) + " THEN " + word : word;
  }

  // Statements that fail: a remainder by 0, an index past the end. (A
  // name that does not exist is the checks' to find, before the run.)
  std::string raiser(Scope& scope) {
    switch (m_c.below(6)) {
      case 0: return "V1 = (" + number_expression(scope, 1) + ") MOD 0";
      case 1: return "PRINT A0[" + std::to_string(4 + m_c.below(3)) + "]";
      case 2: return "M0[3][" + target_index(scope) + "] = 1";
      case 3: return "PRINT V1 MOD (V1 - V1)";
      case 4: return "A0[-1] = " + any_expression(scope, 1);
      default: return "PRINT M0[" + index(scope) + ", 9]";
    }
  }

  // Outside TRY a failing statement ends the run: only now and then.
  std::string raiser_or_print(Scope& scope) {
    return scope.tries > 0 || m_c.chance(15) ? raiser(scope) : "PRINT " + any_expression(scope, 1);
  }

  void ifb(Scope& scope, int depth) {
    line("IFB " + condition(scope) + " THEN");
    inner(scope, depth);
    for (int i = m_c.below(3); i > 0; --i) {
      line("ELSEIF " + condition(scope) + " THEN");
      inner(scope, depth);
    }
    if (m_c.chance(50)) {
      line("ELSE");
      inner(scope, depth);
    }
    line("ENDIF");
  }

  void inner(Scope& scope, int depth) {
    ++m_indent;
    statements(scope, m_c.below(4), depth + 1);
    --m_indent;
  }

  void loop_body(Scope& scope, int depth) {
    ++m_indent;
    loop_guard();
    ++scope.loops;
    statements(scope, m_c.below(5), depth + 1);
    --scope.loops;
    --m_indent;
  }

  void for_loop(Scope& scope, int depth) {
    // Mostly a counter of its own; sometimes a variable, the global or a
    // parameter, which the body may set too.
    std::string counter = "I" + std::to_string(scope.counters);
    if (m_c.chance(20)) counter = m_c.chance(50) ? "G0" : number_variable(scope);
    std::string head = "FOR " + counter + " = " + small_number(scope) + " TO " + small_number(scope);
    if (m_c.chance(30)) head += " STEP " + std::string(m_c.chance(50) ? "-1" : pick(k_numbers));
    line(head);
    bool own = counter[0] == 'I';
    scope.counters += own;
    loop_body(scope, depth);
    scope.counters -= own;
    line("NEXT");
    if (m_c.chance(30)) line("PRINT \"after \" + " + counter);
  }

  void while_loop(Scope& scope, int depth) {
    line("WHILE " + condition(scope));
    loop_body(scope, depth);
    line("WEND");
  }

  void repeat_loop(Scope& scope, int depth) {
    line("REPEAT");
    loop_body(scope, depth);
    line("UNTIL " + condition(scope));
  }

  void select(Scope& scope, int depth) {
    line("SELECT " + any_expression(scope, 2));
    ++m_indent;
    for (int i = 1 + m_c.below(3); i > 0; --i) {
      std::string values = case_value(scope);
      if (m_c.chance(40)) values += ", " + case_value(scope);
      line("CASE " + values);
      inner(scope, depth);
    }
    if (m_c.chance(60)) {
      line("DEFAULT");
      inner(scope, depth);
    }
    --m_indent;
    line("SELEND");
  }

  void try_block(Scope& scope, int depth) {
    bool except = m_c.chance(75);
    line("TRY");
    ++m_indent;
    scope.tries += except;
    statements(scope, m_c.below(4), depth + 1);
    if (except && m_c.chance(60)) line(raiser(scope));
    scope.tries -= except;
    --m_indent;
    if (except) {
      line("EXCEPT");
      ++m_indent;
      line("PRINT \"caught \" + TRY_ERRMSG");
      line("PRINT TRY_ERRLINE");
      statements(scope, m_c.below(2), depth + 1);
      --m_indent;
    } else {
      // No BREAK or CONTINUE may leave a FINALLY part: it holds plain
      // statements only.
      line("FINALLY");
      int loops = scope.loops;
      scope.loops = 0;
      scope.in_finally = true;
      inner(scope, k_max_block_depth);
      scope.in_finally = false;
      scope.loops = loops;
    }
    line("ENDTRY");
  }

  // The table's own H0 mostly, the global HG now and then.
  std::string hash_name() { return m_c.chance(70) ? "H0" : "HG"; }

  // Writes, tests, removals and a walk over the keys of H0 or HG; a walk
  // may write the entry it reads.
  void hash_step(Scope& scope, int depth) {
    std::string h = hash_name();
    switch (m_c.below(4)) {
      case 0: line("PRINT " + h + "[" + key(scope) + ", HASH_EXISTS]"); break;
      case 1: line("V1 = " + h + "[" + key(scope) + ", HASH_REMOVE]"); break;
      case 2: line(m_c.chance(50) ? "PRINT LENGTH(" + h + ")" : "PRINT JOIN(A0, \",\")"); break;
      default:
        if (depth >= k_max_block_depth) return line("PRINT LENGTH(" + h + ")");
        std::string i = "I" + std::to_string(scope.counters);
        line("FOR " + i + " = 0 TO LENGTH(" + h + ") - 1");
        ++m_indent;
        loop_guard();
        line("PRINT " + h + "[" + i + ", HASH_KEY] + \"=\" + " + h + "[" + i + ", HASH_VAL]");
        if (m_c.chance(40)) line(h + "[" + h + "[" + i + ", HASH_KEY]] = " + h + "[" + i + ", HASH_VAL] + " + literal());
        --m_indent;
        line("NEXT");
    }
  }

  // --- expressions ---

  std::string case_value(Scope& scope) {
    return m_c.chance(75) ? literal() : numeric([&] { return number_expression(scope, 1); });
  }
  std::string literal() { return m_c.chance(50) ? text_literal() : pick(k_numbers); }
  std::string number_variable(const Scope& scope) {
    if (scope.in_function && m_c.chance(25)) return "P";
    return m_c.chance(50) ? "V0" : "V1";
  }
  std::string text_variable() { return m_c.chance(50) ? "S0" : "S1"; }

  // An index that is mostly inside A0 and M0, sometimes past them or
  // a fraction, sometimes computed.
  std::string index(Scope& scope) {
    return numeric([&] { return any_index(scope); });
  }
  std::string any_index(Scope& scope) {
    switch (m_c.below(25)) {
      case 0: return "3";
      case 1: case 2: return "1.5";
      case 3: return number_expression(scope, 1);
      default: return std::to_string(m_c.below(3));
    }
  }
  // The index of an element written: no brackets of a call or a group
  // there, which the statement's form does not allow.
  std::string target_index(Scope& scope) {
    switch (m_c.below(16)) {
      case 0: return "3";
      case 1: return number_variable(scope) + " - 1";
      case 2: case 3: return scope.counters > 0 ? "I" + std::to_string(m_c.below(scope.counters)) : "1.5";
      default: return std::to_string(m_c.below(3));
    }
  }
  std::string target_key(Scope& scope) {
    switch (m_c.below(5)) {
      case 0: return text_literal();
      case 1: return std::to_string(m_c.below(4));
      case 4: {
        // Keys that are one key without case care, or one only by their
        // number's text.
        constexpr const char* keys[] = {"\"ABC\"", "\"abc\"", "\"01\"", "\"1\"", "1.0", "\"\xC3\xA4" "B\""};
        return pick(keys);
      }
      case 2: return text_variable();
      default: return text_literal() + " + " + number_variable(scope);
    }
  }
  std::string key(Scope& scope) {
    return numeric([&] { return any_key(scope); });
  }
  std::string any_key(Scope& scope) {
    switch (m_c.below(5)) {
      case 0: return text_literal();
      case 1: return std::to_string(m_c.below(4));
      case 4: {
        // Keys that are one key without case care, or one only by their
        // number's text.
        constexpr const char* keys[] = {"\"ABC\"", "\"abc\"", "\"01\"", "\"1\"", "1.0", "\"\xC3\xA4" "B\""};
        return pick(keys);
      }
      case 2: return text_variable();
      default: return any_expression(scope, 1);
    }
  }
  // A loop bound: a literal, or a number in the scope.
  std::string small_number(Scope& scope) {
    return numeric([&] { return any_small_number(scope); });
  }
  std::string any_small_number(Scope& scope) {
    switch (m_c.below(5)) {
      case 0: return std::to_string(m_c.below(4));
      case 1: return number_variable(scope);
      case 2: return "LENGTH(" + text_variable() + ")";
      case 3: return "-" + std::to_string(m_c.below(3));
      default: return number_expression(scope, 1);
    }
  }

  std::string condition(Scope& scope) {
    return numeric([&] { return any_condition(scope); });
  }
  std::string any_condition(Scope& scope) {
    switch (m_c.below(4)) {
      case 0: return operand(any_expression(scope, 1)) + pick(k_comparisons) + operand(any_expression(scope, 1));
      case 1: return number_expression(scope, 2);
      case 2: return "!" + operand(number_expression(scope, 1));
      default:
        return "(" + number_expression(scope, 1) + pick(k_comparisons) + number_expression(scope, 1) + ")" +
               pick(k_logical) + "(" + any_expression(scope, 1) + pick(k_comparisons) + any_expression(scope, 1) + ")";
    }
  }

  // A value that is kept (assigned, returned, passed as an argument) reads
  // at most [reads] variables or elements that may hold a text: with more,
  // a loop could double a text with every pass up to the engine's limit.
  // What an operation that answers a number reads is free (numeric()).
  template <typename Make>
  std::string kept(Make make, int reads = 1) {
    int outer = m_reads_left;
    m_reads_left = reads;
    std::string text = make();
    m_reads_left = outer;
    return text;
  }
  template <typename Make>
  std::string numeric(Make make) {
    return kept(make, -1);
  }
  bool may_read() {
    if (m_reads_left < 0) return true;
    if (m_reads_left == 0) return false;
    --m_reads_left;
    return true;
  }

  // [expression] as an operand: mostly grouped when it has operators of
  // its own. Ungrouped, precedence decides; the checks refuse a text
  // literal in arithmetic, so grouping keeps most scripts loadable.
  std::string operand(std::string expression) {
    bool quoted = false, composite = false;
    for (char c : expression) {
      if (c == '"') quoted = !quoted;
      composite = composite || (c == ' ' && !quoted);
    }
    return composite && !m_c.chance(8) ? "(" + expression + ")" : expression;
  }

  std::string any_expression(Scope& scope, int depth) {
    return m_c.chance(50) ? number_expression(scope, depth) : text_expression(scope, depth);
  }

  std::string number_atom(Scope& scope) {
    int which = m_c.below(11);
    if (which >= 1 && which <= 5 && !may_read()) which = 0;
    switch (which) {
      case 0: return pick(k_numbers);
      case 1: return number_variable(scope);
      case 2: return scope.in_function ? (m_c.chance(50) ? "Q" : "D") : "V1";
      case 3: return "A0[" + index(scope) + "]";
      case 4: return "M0[" + index(scope) + ", " + index(scope) + "]";
      case 5: return hash_name() + "[" + key(scope) + "]";
      case 6: return scope.counters > 0 ? "I" + std::to_string(m_c.below(scope.counters)) : "PASSES";
      case 7: return "TRUE";
      case 8: return "PASSES";
      case 9: return may_read() ? "G0" : "PASSES";
      default:
        if (scope.has_result && may_read()) return "RESULT";
        return scope.in_function ? "D" : "PASSES";
    }
  }

  std::string number_expression(Scope& scope, int depth) {
    if (depth <= 0) return number_atom(scope);
    switch (m_c.below(12)) {
      case 0: case 1: return number_atom(scope);
      case 2: case 3: {
        // Only + joins texts; the others answer numbers (or fail).
        std::string op = pick(k_arithmetic);
        auto make = [&] {
          return operand(number_expression(scope, depth - 1)) + op + operand(number_expression(scope, depth - 1));
        };
        return op == std::string(" + ") ? make() : numeric(make);
      }
      case 4: return numeric([&] {
        return operand(any_expression(scope, depth - 1)) + pick(k_comparisons) + operand(any_expression(scope, depth - 1));
      });
      case 5: return numeric([&] {
        return operand(number_expression(scope, depth - 1)) + pick(k_logical) + operand(number_expression(scope, depth - 1));
      });
      case 6: return numeric([&] { return "-" + number_atom(scope); });
      case 7: return "(" + number_expression(scope, depth - 1) + ")";
      case 8: return numeric([&] {
        constexpr const char* names[] = {"INT", "ABS", "ROUND", "LENGTH", "ASC", "VAL"};
        int which = m_c.below(6);
        std::string argument = which < 3 ? number_expression(scope, depth - 1) : text_expression(scope, depth - 1);
        // The number functions evaluate three arguments at most: a fourth
        // (a call that prints, maybe) is never evaluated.
        if (which < 3 && m_c.chance(20))
          argument += ", " + any_expression(scope, depth - 1) + ", 0, " + call(scope, false);
        return std::string(names[which]) + "(" + argument + ")";
      });
      case 9: return numeric([&] {
        return "POS(" + text_expression(scope, depth - 1) + ", " + text_expression(scope, depth - 1) + ")";
      });
      default: return call(scope, false);
    }
  }

  std::string text_expression(Scope& scope, int depth) {
    if (depth <= 0) return m_c.chance(50) || !may_read() ? text_literal() : text_variable();
    switch (m_c.below(11)) {
      case 0: return text_literal();
      case 1: return may_read() ? text_variable() : text_literal();
      case 2: case 3: return operand(text_expression(scope, depth - 1)) + " + " + operand(any_expression(scope, depth - 1));
      case 4: {
        std::string start = m_c.chance(80) ? std::to_string(1 + m_c.below(3)) : small_number(scope);
        std::string copy = "COPY(" + text_expression(scope, depth - 1) + ", " + start;
        if (m_c.chance(50)) copy += ", " + small_number(scope);
        return copy + ")";
      }
      case 5: return "CHR(" + std::to_string(m_c.chance(80) ? 65 + m_c.below(26) : m_c.below(256)) + ")";
      case 6: return "TRIM(" + text_expression(scope, depth - 1) + ")";
      case 7:
        return "REPLACE(" + text_expression(scope, depth - 1) + ", " + text_literal() + ", " +
               text_expression(scope, depth - 1) + ")";
      case 8:
        if (!may_read()) return text_literal();
        return m_c.chance(50) ? "A0[" + index(scope) + "]" : hash_name() + "[" + key(scope) + "]";
      case 9: {
        // Built-ins whose arguments may fail (an index past the end, a
        // text where a number belongs) or call functions, nested: each
        // argument ends the call's arguments when it fails.
        std::string argument = m_c.chance(20) && may_read() ? "A0[" + std::to_string(2 + m_c.below(3)) + "]"
                                              : any_expression(scope, depth - 1);
        if (m_c.chance(50)) return "COPY(" + text_expression(scope, depth - 1) + ", " + argument + ", " + call(scope, false) + ")";
        return "REPLACE(" + argument + ", " + text_expression(scope, depth - 1) + ", " + any_expression(scope, depth - 1) + ")";
      }
      default: return call(scope, false);
    }
  }

  // A call of a user function; as a [statement] procedures may be called
  // too. Nothing to call: a plain value.
  std::string call(Scope& scope, bool statement) {
    std::vector<int> callable;
    for (size_t i = 0; i < m_functions.size(); ++i) {
      const Function& f = m_functions[i];
      if (f.kind == Function::Kind::Procedure && !statement) continue;
      if (f.kind != Function::Kind::Numbers && scope.in_function && static_cast<int>(i) > scope.function) continue;
      callable.push_back(static_cast<int>(i));
    }
    if (callable.empty() || m_body_calls >= k_max_body_calls) return statement ? "PRINT V0" : "V1";
    ++m_body_calls;
    const Function& f = m_functions[static_cast<size_t>(callable[static_cast<size_t>(m_c.below(static_cast<int>(callable.size())))])];
    std::string depth = scope.in_function && f.kind != Function::Kind::Numbers
                            ? "D - 1"
                            : std::to_string(m_c.below(f.kind == Function::Kind::Numbers ? 5 : 3));
    std::string text = f.name + "(" + depth + ", " + any_expression(scope, 1);
    if (f.kind == Function::Kind::Procedure) return text + ", " + number_variable(scope) + ")";
    if (!f.default_q || m_c.chance(50)) text += ", " + any_expression(scope, 1);
    return text + ")";
  }

  // --- number functions ---

  void number_function(int index) {
    const Function& f = m_functions[static_cast<size_t>(index)];
    line("FUNCTION " + f.name + "(N, X, Y)");
    ++m_indent;
    m_number_calls = 0;
    line("IFB N <= 0 THEN");
    ++m_indent;
    line("RESULT = " + kept([&] { return numbers_only(index, 2, false); }));
    --m_indent;
    line("ELSE");
    ++m_indent;
    for (int i = m_c.below(3); i > 0; --i) number_step(index, 2);
    line("RESULT = " + kept([&] { return numbers_only(index, 2, true); }));
    --m_indent;
    line("ENDIF");
    --m_indent;
    line("FEND");
  }

  void number_step(int index, int depth) {
    constexpr const char* targets[] = {"X", "Y", "RESULT"};
    if (depth <= 0 || m_c.chance(70)) {
      std::string target = pick(targets);
      line(target + " = " + kept([&] { return numbers_only(index, 2, true); }));
      return;
    }
    line("IFB " + numeric([&] { return numbers_only(index, 1, false) + pick(k_comparisons) + numbers_only(index, 1, false); }) +
         " THEN");
    ++m_indent;
    number_step(index, depth - 1);
    --m_indent;
    if (m_c.chance(40)) {
      line("ELSEIF " + numeric([&] { return numbers_only(index, 1, true); }) + " THEN");
      ++m_indent;
      number_step(index, depth - 1);
      --m_indent;
    }
    if (m_c.chance(50)) {
      line("ELSE");
      ++m_indent;
      number_step(index, depth - 1);
      --m_indent;
    }
    line("ENDIF");
  }

  // X or Y (which may hold a text a caller passed), N, or a number.
  std::string number_register() {
    constexpr const char* atoms[] = {"X", "Y", "N", "1", "2", "0.5", "0", "-3", "1E15"};
    int which = m_c.below(9);
    if (which < 2 && !may_read()) which = 2 + m_c.below(7);
    return atoms[which];
  }

  // Arithmetic on N, X, Y and numbers; with [calls], calls of number
  // functions up to [index] with N - 1.
  std::string numbers_only(int index, int depth, bool calls) {
    if (depth <= 0) return number_register();
    switch (m_c.below(8)) {
      case 0: case 1: return number_register();
      case 2: case 3: {
        std::string op = pick(k_arithmetic);
        auto make = [&] { return numbers_only(index, depth - 1, calls) + op + numbers_only(index, depth - 1, calls); };
        return op == std::string(" + ") ? make() : numeric(make);
      }
      case 4: return numeric([&] {
        return numbers_only(index, depth - 1, calls) + pick(k_comparisons) + numbers_only(index, depth - 1, calls);
      });
      case 5: return numeric([&] { return "-(" + numbers_only(index, depth - 1, calls) + ")"; });
      case 6: return "(" + numbers_only(index, depth - 1, calls) + ")";
      default: {
        if (!calls || m_number_calls >= k_max_number_calls) return number_register();
        ++m_number_calls;
        int callee = static_cast<int>(m_functions.size()) - 1;
        while (m_functions[static_cast<size_t>(callee)].kind != Function::Kind::Numbers || callee > index) --callee;
        int first = callee;
        while (first > 0 && m_functions[static_cast<size_t>(first - 1)].kind == Function::Kind::Numbers) --first;
        callee = first + m_c.below(callee - first + 1);
        return m_functions[static_cast<size_t>(callee)].name + "(N - 1, " + numbers_only(index, depth - 1, false) +
               ", " + numbers_only(index, depth - 1, false) + ")";
      }
    }
  }

  Choices& m_c;
  std::vector<std::string> m_lines;
  std::vector<Function> m_functions;
  int m_indent = 0;
  int m_statements = 0;
  int m_body_calls = 0;  // call sites in the body being made
  int m_reads_left = -1;  // reads of texts a kept value may still make; -1: any
  int m_number_calls = 0;
};

}  // namespace

std::vector<std::string> generate_program(Choices& choices) { return Generator(choices).program(); }

}  // namespace vesk::diff

// The pre-check host: which names a function may read and write, and what
// its calls may look like, judged against its throw-away frame and the
// script's global tables.
#include "engine/runtime/check_host.h"

#include <exception>
#include <memory>

#include "engine/loader/prepass.h"
#include "engine/values/member_chain.h"
#include "engine/values/named_constants.h"
#include "support/messages.h"
#include "support/text.h"
#include "support/utf.h"

namespace vesk {
namespace {

// Arrays that built-ins fill by name, and the locals that event and hot-key
// handlers get: a function may read them though it never assigns them.
constexpr std::u16string_view k_provided_names[] = {
    u"GETDIR_FILES", u"ALL_ITEM_LIST", u"ALL_WIN_ID", u"ALL_OLE_ITEM", u"ALL_IMG_X",
    u"ALL_IMG_Y",    u"EVENT_ID",      u"EVENT_PRM",  u"HOTKEY_VK",    u"HOTKEY_MOD"};

// Characters that end a name. is_array_marker requires a name without any of them, and diagnose
// walks back from an open parenthesis to the nearest one to find the word before it: in "A + F(1"
// the walk stops at the blank and finds "F".
constexpr std::u16string_view k_name_breaks = u" ,+-*/=<>!()[]\"?";

bool is_digit(char16_t c) { return c >= u'0' && c <= u'9'; }

// A linear, exact comparison against the ten names, so a name written in another case does not
// match.
bool is_provided(std::u16string_view name) {
  for (std::u16string_view p : k_provided_names)
    if (p == name) return true;
  return false;
}

// A dotted name with an empty part outside brackets: "A..B" or "A.". A
// leading "." is the WITH form.
bool has_empty_part(std::u16string_view text) {
  // part counts the characters of the current dot-separated part. depth counts open brackets and
  // parentheses, so a dot inside an index or an argument list does not split a part.
  size_t part = 0;
  int depth = 0;
  bool quoted = false;
  for (size_t i = 0; i < text.size(); ++i) {
    char16_t c = text[i];
    // Quoted text counts as part content, quote marks included, and any dot inside it is ignored.
    if (c == u'"') quoted = !quoted;
    if (quoted) {
      ++part;
      continue;
    }
    if (c == u'[' || c == u'(') ++depth;
    if (c == u']' || c == u')') --depth;
    if (c == u'.' && depth == 0) {
      // An empty part at a dot means two dots in a row. Tracing "A..B": 'A' gives part 1, the
      // first dot resets it to 0, and the second dot finds 0 past the start. Only a dot at the
      // very start is allowed, so "..A" still fails.
      if (part == 0 && i > 0) return true;
      part = 0;
      continue;
    }
    ++part;
  }
  // A text that ends in a dot at depth zero, such as "A.", leaves part at 0. The find keeps an
  // empty text, which also leaves part at 0, from counting.
  return text.find(u'.') != std::u16string_view::npos && part == 0;
}


// Returns the position of the first "(" that is not inside quotes, or npos when there is none.
// plain_target uses it to spot a left side written like a call.
size_t paren_outside_quotes(std::u16string_view text) {
  bool quoted = false;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == u'"') quoted = !quoted;
    if (!quoted && text[i] == u'(') return i;
  }
  return std::u16string_view::npos;
}

// An argument written as a name and "[]", the form an array parameter's
// declaration uses but a call may not.
bool is_array_marker(std::u16string_view arg) {
  // A bare "[]" is no marker. The part before the "[]" must contain no break character, so "ARR[]"
  // is one, but "A[1][]" and "A + B[]" are not.
  if (!ends_with(arg, u"[]") || arg.size() == 2) return false;
  return arg.substr(0, arg.size() - 2).find_first_of(k_name_breaks) == std::u16string_view::npos;
}

std::u16string upper_trimmed(std::u16string_view text) { return ascii_upper(trim_blanks(text)); }

}  // namespace

// params -> "(" [ param { "," param } ] ")" ; param -> [VAR] name ["[]"...] ["=" default]
ParameterList read_parameters(std::u16string_view header) {
  // An example: "(VAR A, B[][], C = 1)" gives A by VAR, B with two dimensions and C with a
  // default. Only the fact of a default is kept, not its expression. A file header has no
  // parameters.
  ParameterList list;
  if (is_file_header(header)) return list;
  // A header without "(" has no parameter list. The result is an empty list and no error.
  size_t open = header.find(u'(');
  if (open == std::u16string_view::npos) return list;
  std::u16string_view rest = trim_blanks(header.substr(open + 1));
  // After trimming, the text past "(" must end in ")", or the whole list is refused with
  // SyntaxError-125.
  if (rest.empty() || rest.back() != u')') {
    list.error = u"SyntaxError-125";
    return list;
  }
  std::u16string_view inner = rest.substr(0, rest.size() - 1);
  // "()" and "( )" both give zero parameters.
  if (trim_blanks(inner).empty()) return list;
  bool default_seen = false;
  for (const std::u16string& raw : split_arguments(inner)) {
    std::u16string_view text = raw;
    // An empty entry, as in "(A,,B)", stops the reading at once with SyntaxError-126.
    if (text.empty()) {
      list.error = u"SyntaxError-126";
      return list;
    }
    CheckedParameter p;
    // The prefix matches only as "VAR" followed by exactly one blank. It is cut off and the rest
    // is trimmed.
    if (starts_with(text, u"VAR ")) {
      p.by_var = true;
      text = trim_blanks(text.substr(4));
    }
    size_t eq = text.find(u'=');
    // An "=" at position 0 is not read as a default. Otherwise only the text before it stays for
    // the name and the dimensions.
    if (eq != std::u16string_view::npos && eq > 0) {
      p.has_default = true;
      text = trim_blanks(text.substr(0, eq));
    }
    // Each "[" counts as one dimension, so "B[][]" counts 2.
    for (char16_t c : text) p.dimensions += c == u'[';
    // The name is the trimmed text before the first "[", or the whole text when there is none.
    p.name = std::u16string(trim_blanks(text.substr(0, text.find(u'['))));
    // Only the first error is kept, but the reading goes on, so the list still holds every
    // parameter. In "(A = 1, B)", B sets SyntaxError-121 because a parameter without a default
    // follows one with a default.
    if (list.error.empty() && p.by_var && p.has_default) list.error = u"SyntaxError-120";
    if (list.error.empty() && default_seen && !p.has_default) list.error = u"SyntaxError-121";
    default_seen = default_seen || p.has_default;
    list.parameters.push_back(std::move(p));
  }
  return list;
}

// m_frame starts as an empty CheckFrame, so the host has a frame even before begin_function.
CheckHost::CheckHost(Interpreter& interpreter) : m_interpreter(interpreter), m_frame(std::make_unique<CheckFrame>()) {
  const ScriptOptions& o = interpreter.program().options;
  m_options.same_str = o.same_str;
  m_options.short_circuit = false;  // every operand is checked
  m_options.round_value = o.round_value;
  m_options.special_char = o.special_char;
}

void CheckHost::begin_function(std::u16string module) {
  // Each function gets a new frame, so locals, hash tables and WITH state from the previously
  // checked function are dropped. PARAM_STR is declared as a one-dimensional array and RESULT as a
  // scalar, so every function may read both.
  m_frame = std::make_unique<CheckFrame>();
  m_frame->module_name = std::move(module);
  declare_local(u"PARAM_STR", 1);
  declare_local(u"RESULT", 0);
}

const CompiledStatement& CheckHost::compiled(int32_t statement) { return m_interpreter.compiled(statement); }

// Keeps only the first message. It always answers false, so callers can write "return fail(...)"
// or "ok || fail(...)".
bool CheckHost::fail(std::u16string message) {
  if (!m_error) m_error = std::move(message);
  return false;
}

Value CheckHost::true_value() const { return m_interpreter.store().true_value(); }
Value CheckHost::false_value() const { return m_interpreter.store().false_value(); }

void CheckHost::declare_local(const std::u16string& name, int32_t dimensions) {
  // The frame's variables grow to cover the slot. bounds gets one zero per dimension, and its size
  // is what array_dimensions reports.
  int32_t slot = m_frame->variable_names.add(name);
  if (slot >= static_cast<int32_t>(m_frame->variables.size())) m_frame->variables.resize(slot + 1);
  m_frame->variables[slot].bounds.assign(static_cast<size_t>(dimensions), 0);
}

void CheckHost::declare_hash(const std::u16string& name) {
  // A name already declared is skipped, so each hash name keeps one hash object.
  if (m_frame->hash_names.find(name) >= 0) return;
  m_frame->hash_names.add(name);
  m_frame->hash_objects.push_back(std::make_unique<TSZHash>());
}

bool CheckHost::is_local(std::u16string_view name) const {
  return m_frame->variable_names.find(name) >= 0 || m_frame->hash_names.find(name) >= 0;
}

bool CheckHost::is_declared(std::u16string_view name) {
  // The order is frame locals and provided names first, then the names reserved_error rejects,
  // then the four global tables, resolved in the context of the current frame.
  if (is_local(name) || is_provided(name)) return true;
  if (!VariableStore::reserved_error(name).empty()) return true;  // constants and special names
  VariableStore& store = m_interpreter.store();
  for (GlobalTable t : {GlobalTable::Variables, GlobalTable::Constants, GlobalTable::TextBlocks, GlobalTable::HashTables})
    if (store.resolve_global(name, t, *m_frame) >= 0) return true;
  return false;
}

bool CheckHost::is_function(std::u16string_view name) {
  // A user function is looked up with the name as written. Built-ins and DEF_DLL names are looked
  // up without a leading "GLOBAL.".
  std::u16string module;
  if (m_interpreter.find_function(name, *m_frame, module) >= 0) return true;
  std::u16string_view bare = starts_with(name, u"GLOBAL.") ? name.substr(7) : name;
  if (m_interpreter.library() && m_interpreter.library()->bounds(bare)) return true;
  return program().dll_names.find(bare) >= 0 || m_interpreter.store().dll_names().find(bare) >= 0;
}

bool CheckHost::is_constant(std::u16string_view name) {
  // Either a built-in named constant or a constant from the script's global table.
  return find_constant(name).has_value() ||
         m_interpreter.store().resolve_global(name, GlobalTable::Constants, *m_frame) >= 0;
}

int32_t CheckHost::array_dimensions(std::u16string_view name) {
  // A local is found before a global of the same name. An unknown name answers 0, the same as a
  // scalar, so 0 means either "not an array" or "shape unknown".
  if (int32_t slot = m_frame->variable_names.find(name); slot >= 0)
    return static_cast<int32_t>(m_frame->variables[slot].bounds.size());
  VariableStore& store = m_interpreter.store();
  int32_t slot = store.resolve_global(name, GlobalTable::Variables, *m_frame);
  if (slot < 0) return 0;
  return static_cast<int32_t>(store.global_frame().variables[slot].bounds.size());
}

bool CheckHost::is_hash(std::u16string_view name) {
  return m_frame->hash_names.find(name) >= 0 ||
         m_interpreter.store().resolve_global(name, GlobalTable::HashTables, *m_frame) >= 0;
}

// A variable of the frame or a global one (not a constant or hash table).
bool CheckHost::is_variable(std::u16string_view name) {
  return m_frame->variable_names.find(name) >= 0 ||
         m_interpreter.store().resolve_global(name, GlobalTable::Variables, *m_frame) >= 0;
}

// A qualified name such as "MOD.X" exists if any of the four global tables resolves it.
bool CheckHost::module_member_exists(const std::u16string& qualified) {
  VariableStore& store = m_interpreter.store();
  for (GlobalTable t : {GlobalTable::Variables, GlobalTable::Constants, GlobalTable::TextBlocks, GlobalTable::HashTables})
    if (store.resolve_global(qualified, t, *m_frame) >= 0) return true;
  return false;
}

const ParameterList& CheckHost::parameters(int32_t function) {
  // Each function's header is parsed once and the result is cached, so every call site of that
  // function sees the same list and the same error.
  auto found = m_parameters.find(function);
  if (found != m_parameters.end()) return found->second;
  const std::u16string& header = program().code[program().functions[function].header];
  return m_parameters.emplace(function, read_parameters(header)).first->second;
}

// A message for an expression that does not compile, when its text shows
// why: a call or index left open. Empty when nothing more can be said.
std::u16string CheckHost::diagnose(std::u16string_view text) const {
  // opens is a stack of the positions of "(" outside quotes, and each ")" pops the latest.
  // brackets is the net count of "[" minus "]".
  std::vector<size_t> opens;
  int brackets = 0;
  bool quoted = false;
  for (size_t i = 0; i < text.size(); ++i) {
    char16_t c = text[i];
    if (c == u'"') quoted = !quoted;
    if (quoted) continue;
    if (c == u'(') opens.push_back(i);
    if (c == u')' && !opens.empty()) opens.pop_back();
    if (c == u'[') ++brackets;
    if (c == u']') --brackets;
  }
  // An unclosed quote gives no message, since nothing more can be said.
  if (quoted) return {};
  if (!opens.empty()) {
    // The innermost unclosed "(" is the one left last on the stack. From it, blanks are skipped
    // back, then the walk goes back to the nearest break character: "X = OBJ.M(1" yields "OBJ.M",
    // whose dot selects the OLE message.
    size_t end = opens.back();
    while (end > 0 && text[end - 1] == u' ') --end;
    size_t start = end;
    while (start > 0 && k_name_breaks.find(text[start - 1]) == std::u16string_view::npos) --start;
    std::u16string_view word = text.substr(start, end - start);
    // A parenthesis with no word before it, as in "(1 + 2", gives no message.
    if (word.empty()) return {};
    return message(word.find(u'.') != std::u16string_view::npos ? MessageId::CheckOleFunctionNotClosed
                                                                 : MessageId::CheckFunctionNotClosed);
  }
  // The bracket count is looked at only when every parenthesis is closed.
  if (brackets != 0) return message(MessageId::CheckIndexSyntax);
  return {};
}

// Only an expression that did not compile goes to diagnose. Either way the answer is false, and it
// may come without a message.
bool CheckHost::value(const CompiledExpression& expression, Value* out) {
  if (!expression.ok) {
    if (std::u16string why = diagnose(expression.text); !why.empty()) fail(std::move(why));
    return false;
  }
  // The expression is evaluated with this host, so each name and call in it passes through the
  // checks below. out may be null, and it is written only on success.
  Completion r = evaluate(expression, *this);
  if (r.failed()) return false;
  if (out) *out = std::move(r.value);
  return true;
}

// --- names ---

bool CheckHost::check_name(const NameRef& name) {
  try {
    // An exception thrown while checking becomes a failure message with the exception's text
    // appended, converted from UTF-8.
    return name_read(name);
  } catch (const std::exception& e) {
    return fail(u"ChkKB_hjgnbukai:" + utf8_to_utf16(e.what()));
  }
}

bool CheckHost::name_read(const NameRef& ref) {
  // Every index is checked as an expression before the name itself, so a fault in an index is
  // reported first.
  for (const ExprPtr& index : ref.indices)
    if (evaluate_part(*index, *this).failed()) return false;
  if (ref.dotted) return dotted_read(ref);
  // An indexed name need not be declared. When it is a known array, the index count must equal its
  // dimensions or one more: with M of two dimensions, M[0][1] and M[0][1][2] pass and M[0] fails.
  if (!ref.indices.empty()) {
    // Indexed names may be hash tables or arrays that built-ins make;
    // only a declared array's shape is known here.
    int32_t dims = array_dimensions(ref.name);
    int32_t given = static_cast<int32_t>(ref.indices.size());
    if (dims > 0 && given != dims && given != dims + 1) return fail(message(MessageId::DimensionMismatch, ref.name));
    return true;
  }
  return is_declared(ref.name) || fail(message(MessageId::NotDefined, ref.name));
}

bool CheckHost::dotted_read(const NameRef& ref) {
  // A member chain that cannot name a module member is checked as a chain and never looked up as a
  // qualified name.
  if (ref.member && !ref.member->may_name_module_member()) return member_chain(*ref.member);
  if (has_empty_part(ref.text)) return fail(u"SyntaxError-107");
  // Comparisons below use the upper-cased name with any "GLOBAL." prefix removed.
  std::u16string name = ascii_upper(ref.name);
  if (starts_with(name, u"GLOBAL.")) name.erase(0, 7);
  // With the prefix gone, "GLOBAL.X" becomes the plain name "X", checked as name_read checks one.
  if (name.find(u'.') == std::u16string::npos)
    return !ref.indices.empty() || is_declared(name) || fail(message(MessageId::NotDefined, name));
  // The WITH form. Only a subject that is a module name gives a qualified name to look up: subject
  // "MOD" and ".X" give "MOD.X". Any other subject is taken to be a COM object and passes.
  if (name[0] == u'.') {
    if (m_frame->with_stack.empty()) return fail(u"SyntaxError-105");
    const Value& subject = m_frame->with_subject;
    if (!subject.is_string() || !program().is_module(subject.as_string())) return true;  // a COM member
    std::u16string qualified = std::u16string(subject.as_string()).append(name);
    return module_member_exists(qualified) || fail(message(MessageId::NotDefined, qualified));
  }
  // Valid only inside a module. substr(4) keeps the dot, so "THIS.X" in module "M" becomes "M.X".
  if (starts_with(name, u"THIS.")) {
    if (m_frame->module_name.empty()) return fail(message(MessageId::NotDefined, name));
    std::u16string qualified = m_frame->module_name + name.substr(4);
    return module_member_exists(qualified) || fail(message(MessageId::NotDefined, qualified));
  }
  // A head that names a module requires the member to exist. The private check applies only to
  // reads from outside that module.
  std::u16string head = name.substr(0, name.find(u'.'));
  if (program().is_module(head)) {
    if (!module_member_exists(name)) return fail(message(MessageId::NotDefined, name));
    // A module's DIM variables are its own.
    if (head != m_frame->module_name && m_interpreter.store().is_module_private(name))
      return fail(message(MessageId::CheckPrivateMember, name));
    return true;
  }
  return com_head(head);
}

// The head of a COM chain names the object: a variable, or a function
// whose result the chain goes on from.
bool CheckHost::com_head(std::u16string_view head) {
  if (is_declared(head) || is_function(head)) return true;
  return fail(message(MessageId::NotDefined, head));
}

// A member chain that can be no module member: its shape, where it
// starts, and each index and argument as an expression. Nothing reaches
// the COM bridge here.
bool CheckHost::member_chain(const MemberChain& chain) {
  // An empty part is reported as SyntaxError-107 ahead of any other chain fault, which is reported
  // as SyntaxError-108.
  if (chain.fault == ChainFault::EmptyPart) return fail(u"SyntaxError-107");
  if (!chain.ok()) return fail(u"SyntaxError-108");
  if (chain.from_with && m_frame->with_stack.empty()) return fail(u"SyntaxError-105");
  // A head of THIS, GLOBAL or a module name only qualifies what follows, so it needs no
  // declaration. Any other head must pass com_head.
  if (chain.base) {
    for (const ExprPtr& index : chain.base->indices)
      if (evaluate_part(*index, *this).failed()) return false;
    const std::u16string& head = chain.head;
    bool qualifier = head == u"THIS" || head == u"GLOBAL" || program().is_module(head);
    if (!qualifier && !com_head(head)) return false;
  }
  // For each step, its indices are checked first, then its arguments.
  for (const MemberStep& step : chain.steps) {
    for (const ExprPtr& index : step.indices)
      if (evaluate_part(*index, *this).failed()) return false;
    if (!member_arguments(step)) return false;
  }
  return true;
}

// A VAR argument is a variable the call writes: an undeclared plain name
// becomes a local, as an assignment's target does.
bool CheckHost::member_arguments(const MemberStep& step) {
  // Omitted arguments are skipped. A VAR argument that is dotted or indexed, and every value
  // argument, is evaluated as an expression.
  for (const MemberArgumentSite& argument : step.arguments) {
    if (argument.omitted) continue;
    const NameRef* target = argument.by_reference ? argument.value->root->name.get() : nullptr;
    if (target && !target->dotted && target->indices.empty()) {
      // A constant cannot receive a VAR argument. The new local is a scalar, so later reads of it
      // in the function pass.
      if (is_constant(target->name)) return fail(message(MessageId::CheckConstantNotUsable, target->name));
      if (!is_declared(target->name)) declare_local(target->name, 0);
      continue;
    }
    if (!value(*argument.value)) return false;
  }
  return true;
}

// --- calls ---

bool CheckHost::check_call(const CallSite& call) {
  try {
    // Thrown exceptions are turned into failures in the same way as in check_name.
    return call_check(call);
  } catch (const std::exception& e) {
    return fail(u"ChkKB_Call:" + utf8_to_utf16(e.what()));
  }
}

bool CheckHost::call_check(const CallSite& site) {
  // The upper-cased name is used for the checks and messages. find_function still gets site.name
  // as written.
  std::u16string name = upper_trimmed(site.name);
  if (name.find(u'.') != std::u16string::npos) {
    if (has_empty_part(name)) return fail(u"SyntaxError-107");
    if (name[0] == u'.' && m_frame->with_stack.empty()) return fail(u"SyntaxError-105");
  }
  std::u16string module;
  // User functions are looked up first, so a user function is checked in place of a built-in or
  // DEF_DLL function of the same name.
  if (int32_t f = m_interpreter.find_function(site.name, *m_frame, module); f >= 0) return user_call(f, site);
  std::u16string bare = starts_with(name, u"GLOBAL.") ? name.substr(7) : name;
  if (BuiltinLibrary* library = m_interpreter.library()) {
    if (std::optional<ArgumentBounds> bounds = library->bounds(bare)) return builtin_call(bare, *bounds, site);
  }
  // For a DEF_DLL function, only the arguments are evaluated. Their count is not checked.
  if (program().dll_names.find(bare) >= 0 || m_interpreter.store().dll_names().find(bare) >= 0)
    return plain_arguments(site);
  // A dotted name with no function found: a chain that cannot be a module member is checked as a
  // chain; a module reference means a missing module function; otherwise the chain, or the COM
  // head and arguments, are checked. A leading dot has its head in the WITH subject.
  if (bare.find(u'.') != std::u16string::npos) {
    if (site.member && !site.member->may_name_module_member()) return member_chain(*site.member);
    if (m_interpreter.is_module_reference(bare, *m_frame)) return fail(message(MessageId::CheckFunctionMissing, name));
    if (site.member) return member_chain(*site.member);
    if (bare[0] != u'.' && !com_head(bare.substr(0, bare.find(u'.')))) return false;
    return plain_arguments(site);  // a COM method
  }
  // An undotted name that matches no kind of function.
  return fail(message(MessageId::CheckFunctionMissing, name));
}

bool CheckHost::user_call(int32_t function, const CallSite& site) {
  // A header error is reported at each call site of the function.
  const ParameterList& list = parameters(function);
  if (!list.error.empty()) return fail(list.error);
  const std::vector<CheckedParameter>& params = list.parameters;
  // required is the index of the first parameter with a default. For "(A, B, C = 1)" it is 2, so 2
  // or 3 arguments are accepted.
  size_t required = params.size();
  for (size_t i = 0; i < params.size(); ++i) {
    if (params[i].has_default) {
      required = i;
      break;
    }
  }
  size_t given = site.arguments.size();
  if (given < required || given > params.size())
    return fail(message(MessageId::CheckArgumentCount, upper_trimmed(site.name)));
  // Each argument is matched with the parameter at the same position. An empty argument is not
  // checked any further.
  for (size_t k = 0; k < given; ++k) {
    std::u16string_view arg = trim_blanks(site.arguments[k]);
    const CheckedParameter& p = params[k];
    if (is_array_marker(arg)) return fail(u"SyntaxError-111");
    if (p.dimensions > 0) {
      if (!array_argument(p, site, k)) return false;
      continue;
    }
    if (arg.empty()) continue;  // the default stands in
    // A VAR parameter cannot receive a constant.
    if (p.by_var && is_constant(arg)) return fail(message(MessageId::CheckConstantNotUsable, arg));
    // A name declared as an array, passed to a plain parameter, is refused.
    if (array_dimensions(arg) > 0) return fail(u"SyntaxError-112");  // a whole array for a plain parameter
    if (!value(site.argument(k))) return false;
  }
  return true;
}

// An array parameter takes the caller's array or hash table by name, or an
// array that SPLIT or SLICE builds.
bool CheckHost::array_argument(const CheckedParameter& p, const CallSite& site, size_t k) {
  // A variable whose dimension count is 0 (a scalar, or of unknown shape) passes, as long as it is
  // a variable. A declared array must match the parameter's dimension count.
  std::u16string_view arg = trim_blanks(site.arguments[k]);
  if (arg.empty()) return true;
  if (starts_with(arg, u"SPLIT(") || starts_with(arg, u"SLICE(")) return value(site.argument(k));
  if (is_hash(arg)) return true;
  if (!is_variable(arg)) return fail(message(MessageId::NotDefined, arg));
  int32_t dims = array_dimensions(arg);
  if (dims > 0 && dims != p.dimensions) return fail(u"SyntaxError-112");
  return true;
}

bool CheckHost::builtin_call(const std::u16string& name, const ArgumentBounds& bounds, const CallSite& site) {
  // Only the minimum argument count is checked here.
  if (static_cast<int32_t>(site.arguments.size()) < bounds.minimum)
    return fail(message(MessageId::CheckArgumentLacking, name));
  for (size_t k = 0; k < site.arguments.size(); ++k) {
    std::u16string_view arg = trim_blanks(site.arguments[k]);
    if (arg.empty()) continue;
    if (is_array_marker(arg)) return fail(u"SyntaxError-111");
    // SCKEY reads a bare key letter as its VK_ constant.
    if (name == u"SCKEY" && k >= 1 && arg.size() == 1) continue;
    // A raw argument names a variable as written (LENGTH(M[0]) of a
    // three-dimensional M); the built-in reads it at run time.
    if (bounds.raw(k)) continue;
    const CompiledExpression& e = site.argument(k);
    // A raw-free argument that did not compile is refused with SyntaxError-110 directly, without
    // diagnose.
    if (!e.ok) return fail(u"SyntaxError-110");
    if (!value(e)) return false;
  }
  return true;
}

bool CheckHost::plain_arguments(const CallSite& site) {
  for (size_t k = 0; k < site.arguments.size(); ++k) {
    if (trim_blanks(site.arguments[k]).empty()) continue;
    if (!value(site.argument(k))) return false;
  }
  return true;
}

bool CheckHost::call_statement(const CompiledStatement& s) {
  const CompiledExpression& e = *s.expr;
  // A statement that compiled must be a call with no trailing indices. One that did not compile
  // gets its diagnosis from value.
  if (e.ok && (!e.root || e.root->op != ExprOp::Call || !e.trailing_indices.empty())) return fail(u"SyntaxError-113");
  return value(e);
}

bool CheckHost::member_call_statement(const CompiledStatement& s) {
  std::u16string text = upper_trimmed(s.text);
  // A leading dot needs an open WITH.
  if (text[0] == u'.' && m_frame->with_stack.empty()) return fail(u"SyntaxError-105");
  const CompiledExpression& e = *s.expr;
  // The module form requires a chain that may name a module member, and text that starts with
  // "GLOBAL." or names a module.
  bool module = s.member->may_name_module_member() &&
                (starts_with(text, u"GLOBAL.") || m_interpreter.is_module_reference(text, *m_frame));
  if (!module) {
    // A COM member statement may be a bare property or method name. An
    // argument list left open says so before the chain's own fault.
    if (!s.member->ok() && !e.ok)
      if (std::u16string why = diagnose(e.text); !why.empty()) return fail(std::move(why));
    return member_chain(*s.member);
  }
  // The module form must be a call, as a plain call statement must.
  if (e.ok && (!e.root || e.root->op != ExprOp::Call || !e.trailing_indices.empty())) return fail(u"SyntaxError-113");
  return value(e);
}

bool CheckHost::thread_call(const CompiledExpression& e) {
  // An expression that did not compile is passed to value only for its diagnosis.
  if (!e.ok) return value(e);
  if (!e.root || e.root->op != ExprOp::Call || !e.trailing_indices.empty()) return fail(u"SyntaxError-113");
  const CallSite& site = *e.root->call;
  std::u16string module;
  int32_t f = m_interpreter.find_function(site.name, *m_frame, module);
  std::u16string name = upper_trimmed(site.name);
  // Only user functions run on a thread. Another kind of function known by that name gets its own
  // message, and an unknown one is reported missing.
  if (f < 0) return fail(is_function(name) ? u"Don't call " + name : message(MessageId::CheckFunctionMissing, name));
  try {
    return user_call(f, site);
  } catch (const std::exception& ex) {
    return fail(u"ChkKB_Call:" + utf8_to_utf16(ex.what()));
  }
}

bool CheckHost::include_call(std::u16string_view operand) {
  // Example: for "SUB(1, X)" the name is "SUB" and the inner text is "1, X". Without "(" there are
  // no arguments to check.
  std::u16string_view text = trim_blanks(operand);
  size_t open = text.find(u'(');
  std::u16string name(trim_blanks(text.substr(0, open)));
  if (name.empty() || program().find_function(name) < 0) return fail(u"System Error: Don't CALL");
  if (open == std::u16string_view::npos) return true;
  if (text.back() != u')') return fail(u"System Error: Don't CALL");
  for (const std::u16string& arg : split_arguments(text.substr(open + 1, text.size() - open - 2))) {
    if (arg.empty() || arg.find(u"<#") != std::u16string::npos) continue;  // passed as text
    // Each argument is compiled on the spot and evaluated against the current frame.
    if (!value(*compile_expression(arg))) return false;
  }
  return true;
}

// --- assignment targets ---

bool CheckHost::assignment_target(std::u16string_view text, const CompiledExpression& target) {
  std::u16string_view left = trim_blanks(text);
  if (left.empty()) return fail(u"SyntaxError-103");
  // A dot outside brackets makes it a member target.
  if (has_dot_outside(left)) return member_target(left, target);
  return plain_target(left, target);
}

bool CheckHost::plain_target(std::u16string_view left, const CompiledExpression& target) {
  // A name cannot start with a digit.
  if (is_digit(left[0])) return fail(u"SyntaxError-76");
  // A left side written like a call gives SyntaxError-103 when its head names a function or
  // variable, and SyntaxError-80 otherwise.
  if (size_t paren = paren_outside_quotes(left); paren != std::u16string_view::npos) {
    std::u16string head = upper_trimmed(left.substr(0, paren));
    return fail(is_function(head) || is_variable(head) ? u"SyntaxError-103" : u"SyntaxError-80");
  }
  size_t bracket = left.find(u'[');
  std::u16string name(trim_blanks(left.substr(0, bracket)));
  if (std::u16string e = VariableStore::name_error(name); !e.empty()) return fail(e);
  // The target did not compile to a name. Without a bracket that is SyntaxError-103. With a
  // bracket, a global that is not local gives SyntaxError-79, and anything else an index syntax
  // message.
  if (!target.ok || !target.root || target.root->op != ExprOp::Name) {
    if (bracket == std::u16string_view::npos) return fail(u"SyntaxError-103");
    bool global = m_interpreter.store().resolve_global(name, GlobalTable::Variables, *m_frame) >= 0;
    return fail(global && !is_local(name) ? u"SyntaxError-79" : message(MessageId::CheckIndexSyntax));
  }
  // Only names that are not local are checked against constants, special names, text blocks and
  // reserved names, so a local of the same name may be written.
  if (!is_local(name)) {
    if (is_constant(name) || is_special_name(name) ||
        m_interpreter.store().resolve_global(name, GlobalTable::TextBlocks, *m_frame) >= 0)
      return fail(message(MessageId::CheckConstantAssigned));
    if (!VariableStore::reserved_error(name).empty()) return fail(u"SyntaxError-77");
  }
  const NameRef& ref = *target.root->name;
  for (const ExprPtr& index : ref.indices)
    if (evaluate_part(*index, *this).failed()) return false;
  int32_t given = static_cast<int32_t>(ref.indices.size());
  // An indexed write: a hash table takes exactly one key. Otherwise the name must be a variable or
  // a provided name, and a known array takes its dimension count or one more.
  if (given > 0) {
    if (is_hash(name)) return given == 1 || fail(u"SyntaxError-78");
    // An event handler writes EVENT_PRM[i] back to the server.
    if (!is_variable(name) && !is_provided(name)) return fail(u"SyntaxError-78");
    int32_t dims = array_dimensions(name);
    if (dims > 0 && given != dims && given != dims + 1) return fail(u"SyntaxError-78");
    return true;
  }
  // Writing a whole array by its bare name is refused. A scalar or hash table name passes.
  if (is_variable(name) || is_hash(name)) {
    if (array_dimensions(name) > 0) return fail(message(MessageId::DimensionMismatch, name));
    return true;
  }
  // An undeclared name is refused only when explicit names are required. Otherwise it becomes a
  // local scalar, so later reads of it in the function pass.
  if (program().options.explicit_names) return fail(message(MessageId::NotDefined, name));
  declare_local(name, 0);
  return true;
}

bool CheckHost::member_target(std::u16string_view left, const CompiledExpression& target) {
  // A chain that cannot name a module member is checked as in dotted_read.
  if (target.ok && target.root && target.root->op == ExprOp::Name && target.root->name->member &&
      !target.root->name->member->may_name_module_member())
    return member_chain(*target.root->name->member);
  if (has_empty_part(left)) return fail(u"SyntaxError-107");
  if (target.ok && target.root && target.root->op == ExprOp::Name) {
    for (const ExprPtr& index : target.root->name->indices)
      if (evaluate_part(*index, *this).failed()) return false;
  }
  // The name is the text before the first "[", so "MOD.A[1]" is checked as "MOD.A".
  std::u16string name = upper_trimmed(left.substr(0, left.find(u'[')));
  if (starts_with(name, u"GLOBAL.")) return true;  // the outer name, written as a plain target would be
  std::u16string qualified;
  // The qualified name is formed as dotted_read forms it. A WITH subject that is not a module, and
  // a head that is not a module, leave a COM property to check.
  if (name[0] == u'.') {
    if (m_frame->with_stack.empty()) return fail(u"SyntaxError-105");
    const Value& subject = m_frame->with_subject;
    if (!subject.is_string() || !program().is_module(subject.as_string())) return true;  // a COM property
    qualified = std::u16string(subject.as_string()).append(name);
  } else if (starts_with(name, u"THIS.")) {
    if (m_frame->module_name.empty()) return fail(message(MessageId::NotDefined, name));
    qualified = m_frame->module_name + name.substr(4);
  } else if (program().is_module(name.substr(0, name.find(u'.')))) {
    qualified = name;
  } else {
    return com_head(std::u16string_view(name).substr(0, name.find(u'.')));
  }
  VariableStore& store = m_interpreter.store();
  // A module variable or hash table may be written. A module constant or text block is refused,
  // and any other name is not defined.
  if (store.resolve_global(qualified, GlobalTable::Variables, *m_frame) >= 0 ||
      store.resolve_global(qualified, GlobalTable::HashTables, *m_frame) >= 0)
    return true;
  if (store.resolve_global(qualified, GlobalTable::Constants, *m_frame) >= 0 ||
      store.resolve_global(qualified, GlobalTable::TextBlocks, *m_frame) >= 0)
    return fail(message(MessageId::CheckConstantAssigned));
  return fail(message(MessageId::NotDefined, qualified));
}

}  // namespace vesk

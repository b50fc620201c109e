// User functions as the call path finds them: a function's shape (its
// parameters, its length and the forms a call of it may take), read once,
// and the lookup of a called name.
#include "engine/runtime/function_shape.h"
#include "engine/runtime/interpreter.h"
#include "support/text.h"

namespace vesk {
namespace {

const std::u16string k_result = u"RESULT";

std::vector<FunctionParameter> parse_parameters(std::u16string_view header) {
  std::vector<FunctionParameter> params;
  size_t open = header.find(u'(');
  size_t close = header.rfind(u')');
  if (open == std::u16string_view::npos || close == std::u16string_view::npos || close < open) return params;
  for (const std::u16string& raw : split_arguments(header.substr(open + 1, close - open - 1))) {
    FunctionParameter p;
    std::u16string_view text = raw;
    if (starts_with(text, u"VAR ")) {
      p.by_var = true;
      text = trim_blanks(text.substr(4));
    }
    size_t eq = text.find(u'=');
    if (eq != std::u16string_view::npos && eq > 0) {
      p.default_value = compile_expression(trim_blanks(text.substr(eq + 1)));
      text = trim_blanks(text.substr(0, eq));
    }
    p.declared = std::u16string(text);
    p.array = text.find(u'[') != std::u16string_view::npos;
    p.name = std::u16string(trim_blanks(text.substr(0, text.find(u'['))));
    p.key = NameKey::of(p.name);
    params.push_back(std::move(p));
  }
  return params;
}

bool plain_parameters(const std::vector<FunctionParameter>& params) {
  for (size_t k = 0; k < params.size(); ++k) {
    const FunctionParameter& p = params[k];
    if (p.by_var || p.array || p.default_value || p.name.empty() || p.name == k_result) return false;
    for (size_t j = 0; j < k; ++j)
      if (params[j].name == p.name) return false;
  }
  return true;
}

}  // namespace

const FunctionShape& Interpreter::make_function_shape(int32_t function) {
  std::atomic<FunctionShape*>& slot = m_function_shapes[function];
  const FunctionEntry& entry = m_program.functions[function];
  auto made = std::make_unique<FunctionShape>();
  made->params = parse_parameters(m_program.code[entry.header]);
  for (const FunctionParameter& p : made->params) made->binds = made->binds || p.by_var || p.array;
  while (entry.header + made->count < static_cast<int32_t>(m_program.code.size()) &&
         m_program.kinds[entry.header + made->count] != int32_t(StatementKind::Fend))
    ++made->count;
  made->plain = plain_parameters(made->params);
  made->header = entry.header;
  made->has_result = entry.kind == FunctionKind::Function;
  made->slots = static_cast<int32_t>(made->params.size()) + (made->has_result ? 1 : 0);
  made->flat = flat_body(m_program, entry.header, made->count,
                         [this](int32_t statement) -> const CompiledStatement& { return compiled(statement); });
  CodeOptions options{m_program.options.short_circuit, m_plans, m_compiled_expressions,
                      m_handed_arguments ? m_library : nullptr, m_compiled_expressions, m_hash_instructions};
  made->code = compile_body(made->flat, made->count, options,
                            [this, &entry](int32_t pc) -> const CompiledStatement& { return compiled(entry.header + pc); });
  // A plain call lays its frame out as RESULT, then the parameters
  // (CallPath::declare_plain_slots).
  if (made->code && made->plain && m_store.name_caches()) {
    std::vector<std::u16string_view> slot_names;
    if (made->has_result) slot_names.push_back(k_result);
    for (const FunctionParameter& p : made->params) slot_names.push_back(p.name);
    made->code->know_layout(static_cast<uint32_t>(function) + 1, slot_names);
  }
  FunctionShape* expected = nullptr;
  if (slot.compare_exchange_strong(expected, made.get(), std::memory_order_acq_rel)) return *made.release();
  return *expected;  // another thread read it first
}

void Interpreter::clear_function_shapes() {
  for (auto& slot : m_function_shapes) delete slot.exchange(nullptr);
}

int32_t Interpreter::find_function(std::u16string_view written, const CallFrame& frame, std::u16string& module) const {
  module.clear();
  // A member name behind a "." keeps the case it was written in; function
  // names are registered in upper case.
  std::u16string upper = ascii_upper(written);
  std::u16string_view name = upper;
  if (!frame.module_name.empty() || name.find(u'.') != std::u16string_view::npos) {
    std::u16string completed;
    if (!name.empty() && name[0] == u'.') {
      if (frame.with_subject.is_string() && m_program.is_module(frame.with_subject.as_string()))
        completed = std::u16string(frame.with_subject.as_string()).append(name);
    } else if (starts_with(name, u"THIS.")) {
      completed = frame.module_name + std::u16string(name.substr(4));
    } else if (starts_with(name, u"GLOBAL.")) {
      completed = std::u16string(name.substr(7));
    } else if (name.find(u'.') == std::u16string_view::npos) {
      completed = frame.module_name + u"." + std::u16string(name);
    } else {
      completed = std::u16string(name);
    }
    if (!completed.empty()) {
      if (int32_t f = m_program.find_function(completed); f >= 0) {
        size_t dot = completed.find(u'.');
        if (dot != std::u16string::npos) module = completed.substr(0, dot);
        return f;
      }
    }
  }
  int32_t f = m_program.find_function(name);
  if (f >= 0) {
    size_t dot = name.find(u'.');
    if (dot != std::u16string_view::npos && !ends_with(name, u".VSK")) module = std::u16string(name.substr(0, dot));
  }
  return f;
}

// The general lookup of what [site] calls from [frame]. Its answer depends
// on the name, the frame's module and (for a name after WITH's ".") the
// WITH subject; a site remembers it for the frame's module unless the
// subject counts or the site has remembered enough modules already.
const SiteTarget& Interpreter::resolve_site(const CallSite& site, const CallFrame& frame, SiteScratch& scratch) {
  SiteTarget& found = scratch.emplace();
  found.from = frame.module_name;
  found.function = find_function(site.name, frame, found.module);
  constexpr int k_most_modules = 8;
  if (!m_call_sites || (!site.name.empty() && site.name[0] == u'.')) return found;
  const SiteTarget* head = site.targets.load(std::memory_order_acquire);
  int known = 0;
  for (const SiteTarget* t = head; t; t = t->next) {
    if (t->from == found.from) return *t;  // another thread remembered it meanwhile
    ++known;
  }
  if (known >= k_most_modules) return found;
  auto made = std::make_unique<SiteTarget>(found);
  made->next = head;
  if (!site.targets.compare_exchange_strong(head, made.get(), std::memory_order_acq_rel)) return found;
  return *made.release();
}

// plain_function() for a site that does not remember what it calls.
int32_t Interpreter::look_up_plain_function(const CallSite& site, const CallFrame& frame,
                                            const FunctionShape*& shape) {
  SiteScratch scratch;
  const SiteTarget& target = resolve_site(site, frame, scratch);
  if (target.function < 0 || !target.module.empty()) return -1;
  shape = &function_shape(target.function);
  return shape->plain ? target.function : -1;
}

// Declares scalar [name] in [f] and answers its slot. A recycled frame
// already has it at [expected], where the name is checked first.
int32_t Interpreter::declare_scalar(CallFrame& f, const std::u16string& name, const NameKey& key, int32_t expected) {
  if (f.variable_names.holds(expected, key, name)) return expected;
  m_store.declare_variable(f, name, {});
  return f.variable_names.find(name);
}

}  // namespace vesk

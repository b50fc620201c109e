// The call path's DEF_DLL branch: the arguments evaluated in the caller's
// frame, the call handed to the installed DLL caller, and what the function
// left in VAR arguments, arrays and structure fields written back to the
// variables the arguments name.
#include "engine/runtime/interpreter.h"
#include "engine/runtime/object_bridge.h"
#include "engine/values/named_constants.h"
#include "support/messages.h"
#include "support/text.h"

namespace vesk {
namespace {

constexpr size_t k_max_dll_arguments = 64;

// Whether argument [k] of [d] names an array (`type[]`, or a SAFEARRAY
// given a DIM array) rather than being evaluated.
bool takes_array(const DllDefinition& d, size_t k) {
  return k < d.parameters.size() && (d.parameters[k].array || d.parameters[k].code == k_dll_safearray);
}

// Whether argument [k] of [d] is written back after the call.
bool comes_back(const DllDefinition& d, size_t k) {
  if (k >= d.parameters.size()) return false;
  const DllParameter& p = d.parameters[k];
  return p.by_reference || p.array || p.structure >= 0;
}

// The array a DIM variable holds, in its shape: a SAFEARRAY parameter
// passes its dimensions, a `type[]` one only its elements.
Value array_of_variable(const Variable& var) {
  Ref<ArrayData> data = make_ref<ArrayData>();
  for (int32_t bound : var.bounds) data->dimensions.push_back({0, bound + 1});
  data->elements = var.values;
  return Value::array(std::move(data));
}

}  // namespace

Completion CallPath::call_dll(std::u16string_view name, const CallSite& site, CallFrame& frame) {
  int32_t index = m_program.dll_names.find(name);
  if (!m_interpreter.m_dll_caller || index < 0) {
    // The function as declared, in its own case.
    std::u16string shown = index < 0 ? std::u16string(name) : m_program.dll_definitions[static_cast<size_t>(index)].function;
    m_interpreter.report_error(frame, message(MessageId::NotAvailableHere, u"DEF_DLL: " + shown));
    return Completion::error(Value::r8(0));
  }
  const DllDefinition& definition = m_program.dll_definitions[static_cast<size_t>(index)];
  if (!definition.error.empty()) {
    m_interpreter.report_error(frame, definition.error);
    return Completion::error();
  }
  std::vector<Value> values;
  size_t count = std::min(site.arguments.size(), k_max_dll_arguments);
  for (size_t k = 0; k < count; ++k) {
    if (takes_array(definition, k)) {
      // An array parameter takes the array that its argument names.
      Variable* var = m_store.find_variable(frame, trim_blanks(site.arguments[k]));
      if (!var && definition.parameters[k].array) {
        m_interpreter.report_error(frame, message(MessageId::NotDefined, site.arguments[k]));
        return Completion::error();
      }
      if (var) {
        values.push_back(var->is_array() ? array_of_variable(*var) : var->values[0]);
        continue;
      }
    }
    Completion r = m_interpreter.evaluate_in(site.argument(k), frame);
    if (r.failed()) return Completion::error();
    values.push_back(std::move(r.value));
    if (m_run.stop_pending()) return Value::byte(0);  // a stop asked for meanwhile: the call is not made
  }
  DllCallOutcome outcome = m_interpreter.m_dll_caller->call(definition, values);
  if (!outcome.ok) {
    m_interpreter.report_error(frame, outcome.error);
    return Completion::error();
  }
  for (const DllCallOutcome::WriteBack& back : outcome.write_back) {
    size_t k = back.argument;
    if (k >= count || !comes_back(definition, k)) continue;
    std::u16string_view source = trim_blanks(site.arguments[k]);
    if (takes_array(definition, k)) {
      // A DIM array keeps its shape: it takes the elements when their
      // count is unchanged.
      Variable* var = m_store.find_variable(frame, source);
      if (var && var->is_array()) {
        if (back.value.is_array() && back.value.as_array().elements.size() == var->values.size())
          var->values = back.value.as_array().elements;
        continue;
      }
    }
    // Only a variable takes a value back: a literal or a constant stays.
    const CompiledExpression& target = site.argument(k);
    if (!target.ok || !target.root || target.root->op != ExprOp::Name) continue;
    if (find_constant(source).has_value() || m_store.resolve_global(source, GlobalTable::Constants, frame) >= 0)
      continue;
    m_interpreter.write_name(frame, *target.root->name, back.value);
  }
  return outcome.value;
}

}  // namespace vesk

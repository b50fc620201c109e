// The Windows COM bridge's member steps (com_bridge.h).
//
// A step is one IDispatch::Invoke. Its form follows how it was written:
// `.Name` and `.Name[i]` read a property, `.Name(args)` calls a method,
// `.Name[i] = v` writes. Servers are strict about the form, and scripts
// write `obj.Item(0)` for a property and `obj.Count` for a method, so a
// step that the server refuses in its form (no such member of that kind,
// wrong argument count) is tried once in the other. An object value is
// written by reference first (DISPATCH_PROPERTYPUTREF), then by value.
#include "builtins/com/com_bridge.h"

#include <objbase.h>

#include <algorithm>
#include <thread>
#include <vector>

#include "builtins/com/com_calls.h"
#include "builtins/com/com_object.h"
#include "builtins/com/event_sink.h"
#include "builtins/com/variant_conversion.h"
#include "engine/runtime/interpreter.h"
#include "support/messages.h"
#include "support/unicode_case.h"

namespace vesk::com {
namespace {

// The arguments of one step in COM's order, owned until the step ends.
class StepArguments {
 public:
  StepArguments(std::span<MemberArgument> arguments, const Value* put_value, const ArgumentRules& rules)
      : m_source(arguments) {
    // Named arguments first, in their order; then the positional ones,
    // last first. A put value is the first of all, named DISPID_PROPERTYPUT.
    size_t n = arguments.size() + (put_value ? 1 : 0);
    m_variants.resize(n);
    m_inner.resize(arguments.size());
    for (VARIANT& v : m_variants) VariantInit(&v);
    for (VARIANT& v : m_inner) VariantInit(&v);
    size_t at = 0;
    if (put_value) {
      m_hr = argument_to_variant(*put_value, rules, m_variants[at++]);
      m_named_count = 1;
    }
    for (size_t i = 0; i < arguments.size() && SUCCEEDED(m_hr); ++i)
      if (!arguments[i].name.empty()) {
        convert(i, rules, m_variants[at++]);
        m_names.push_back(arguments[i].name);
      }
    for (size_t i = arguments.size(); i-- > 0 && SUCCEEDED(m_hr);)
      if (arguments[i].name.empty()) convert(i, rules, m_variants[at++]);
  }
  bool has_references() const {
    return std::any_of(m_source.begin(), m_source.end(), [](const MemberArgument& a) { return a.by_reference; });
  }
  // Servers declare by-reference parameters of a type (`long*`, `BSTR*`)
  // and refuse a reference to a variant there, as their type information
  // says: each such VAR argument is changed to the declared [types] (one
  // per parameter; a named argument's parameter is its id in [named_ids])
  // and passed as a reference to that type.
  void type_references(const std::vector<VARTYPE>& types, std::span<const DISPID> named_ids) {
    size_t positional = 0, named = 0, at = m_named_count + m_names.size() + count_positional();
    for (size_t i = 0; i < m_source.size(); ++i) {
      bool is_named = !m_source[i].name.empty();
      size_t parameter = is_named ? static_cast<size_t>(named_ids[named]) : positional;
      VARIANT& out = is_named ? m_variants[m_named_count + named++] : m_variants[--at];
      if (!is_named) ++positional;
      VARTYPE type = parameter < types.size() ? types[parameter] : VARTYPE{VT_EMPTY};
      if (!m_source[i].by_reference || type == VT_EMPTY) continue;
      if (FAILED(VariantChangeType(&m_inner[i], &m_inner[i], 0, type))) continue;
      out.vt = VT_BYREF | type;
      out.byref = &m_inner[i].llVal;  // every scalar of the union starts there
    }
  }
  ~StepArguments() {
    for (VARIANT& v : m_variants) VariantClear(&v);
    for (VARIANT& v : m_inner) VariantClear(&v);
  }
  StepArguments(const StepArguments&) = delete;
  StepArguments& operator=(const StepArguments&) = delete;

  HRESULT status() const { return m_hr; }
  std::span<VARIANT> variants() { return m_variants; }
  const std::vector<std::u16string>& names() const { return m_names; }
  size_t named_count() const { return m_named_count + m_names.size(); }
  size_t count_positional() const {
    return static_cast<size_t>(std::count_if(m_source.begin(), m_source.end(),
                                             [](const MemberArgument& a) { return a.name.empty(); }));
  }
  // The by-reference arguments get what the server left in them.
  void write_back() {
    for (size_t i = 0; i < m_source.size(); ++i)
      if (m_source[i].by_reference) m_source[i].value = value_from_variant(m_inner[i]);
  }

 private:
  void convert(size_t i, const ArgumentRules& rules, VARIANT& out) {
    MemberArgument& a = m_source[i];
    if (!a.by_reference) {
      m_hr = argument_to_variant(a.value, rules, out);
      return;
    }
    // By reference: the server gets a reference to a variant it may change.
    m_hr = argument_to_variant(a.value, rules, m_inner[i]);
    out.vt = VT_BYREF | VT_VARIANT;
    out.pvarVal = &m_inner[i];
  }

  std::span<MemberArgument> m_source;
  std::vector<VARIANT> m_variants;
  std::vector<VARIANT> m_inner;  // what by-reference arguments point to
  std::vector<std::u16string> m_names;
  size_t m_named_count = 0;  // the put value's name
  HRESULT m_hr = S_OK;
};

MemberOutcome failed(CallResult r) {
  MemberOutcome out;
  out.ok = false;
  out.error = std::move(r.error);
  out.code = static_cast<int32_t>(r.hr);
  out.value = Value::i4(k_err_value);
  return out;
}

bool is_reference_value(const Value& v) { return v.is_object() || v.is_array(); }

// The forms to try, in order, for a step written as [access].
std::vector<WORD> forms_of(MemberAccess access, const Value* put_value) {
  switch (access) {
    case MemberAccess::Get: return {DISPATCH_PROPERTYGET, DISPATCH_METHOD};
    case MemberAccess::Call: return {DISPATCH_METHOD, DISPATCH_PROPERTYGET};
    case MemberAccess::Put:
      if (put_value && is_reference_value(*put_value)) return {DISPATCH_PROPERTYPUTREF, DISPATCH_PROPERTYPUT};
      return {DISPATCH_PROPERTYPUT};
  }
  return {};
}

MemberOutcome invoke_step(IDispatch* dispatch, std::u16string_view member, MemberAccess access,
                          std::span<MemberArgument> arguments, const Value* put_value, const ArgumentRules& rules) {
  StepArguments args(arguments, access == MemberAccess::Put ? put_value : nullptr, rules);
  if (FAILED(args.status())) return failed({args.status(), failure_text(args.status(), nullptr)});
  std::vector<std::u16string_view> names{member};
  for (const std::u16string& n : args.names()) names.push_back(n);
  std::vector<DISPID> ids(names.size());
  CallResult r = ids_of_names(dispatch, names, ids.data());
  if (!r.ok()) return failed(std::move(r));
  // The named arguments' ids, the put value's first.
  std::vector<DISPID> named;
  if (access == MemberAccess::Put) named.push_back(DISPID_PROPERTYPUT);
  named.insert(named.end(), ids.begin() + 1, ids.end());

  CallResult first;
  std::vector<WORD> forms = forms_of(access, put_value);
  if (args.has_references())
    args.type_references(reference_types(dispatch, ids[0], forms[0]), std::span(ids).subspan(1));
  for (size_t k = 0; k < forms.size(); ++k) {
    Variant result;
    bool wants_result = forms[k] == DISPATCH_METHOD || forms[k] == DISPATCH_PROPERTYGET;
    r = invoke_dispatch(dispatch, ids[0], forms[k], args.variants(), named, wants_result ? &result.get() : nullptr);
    if (r.ok()) {
      args.write_back();
      MemberOutcome out;
      out.value = value_from_variant(result.get());
      return out;
    }
    if (k == 0) first = r;
    // A put by reference gives way to a put by value whatever the failure;
    // the other forms only when the server refused the form itself.
    if (forms[k] != DISPATCH_PROPERTYPUTREF && !refused_form(r.hr)) break;
  }
  // The form as written explains the failure best, unless the other form
  // got further.
  return failed(refused_form(r.hr) ? std::move(first) : std::move(r));
}

bool main_thread_of(Interpreter& interpreter) { return interpreter.on_gui_thread(); }

// Whether [dispatch] is a proxy to another process or apartment: COM's
// proxy manager answers IClientSecurity, objects themselves do not.
bool is_proxy(IDispatch* dispatch) {
  ComPtr<IClientSecurity> security;
  return SUCCEEDED(dispatch->QueryInterface(IID_IClientSecurity, security.out_void()));
}

}  // namespace

ComBridge& bridge() {
  static ComBridge* one = new ComBridge();  // never destroyed: threads may still end after exit
  return *one;
}

bool ComBridge::hold_timers(bool on) {
  if (!m_timer_hold) return false;
  if (on ? m_hold_depth++ == 0 : --m_hold_depth == 0) m_timer_hold(on);
  return true;
}

MemberOutcome ComBridge::invoke(Interpreter& interpreter, CallFrame& frame, const Value& object,
                                std::u16string_view member, MemberAccess access, std::span<MemberArgument> arguments,
                                const Value* put_value) {
  auto* target = object.is_object() ? dynamic_cast<DispatchObject*>(object.as_object()) : nullptr;
  if (!target) return failed({E_POINTER, message(MessageId::ComNotAnObject, member)});
  HRESULT hr;
  ComPtr<IDispatch> dispatch = target->for_this_thread(hr);
  if (!dispatch) return failed({hr, failure_text(hr, nullptr)});
  ArgumentRules rules{interpreter.program().options.old_bool};
  EventScope events(interpreter, frame, is_proxy(dispatch.get()));
  return with_timers_held(main_thread_of(interpreter), [&] {
    MemberOutcome out;
    if (access == MemberAccess::Call && browser_window_method(object, member, arguments, out)) return out;
    out = invoke_step(dispatch.get(), member, access, arguments, put_value, rules);
    if (!out.ok && protected_mode_failure(member, out.code)) out.error = message(MessageId::ComProtectedMode);
    return out;
  });
}

void ComBridge::thread_started(int32_t slot) {
  // Every script thread joins the process's multithreaded apartment. The
  // launcher's main thread is already single-threaded for its windows and
  // stays so (the call then fails with RPC_E_CHANGED_MODE, and is not
  // balanced).
  HRESULT hr = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  thread_com_state().initialised = SUCCEEDED(hr);
  if (slot != 0) return;
  bool single = in_single_threaded_apartment();
  set_main_apartment_single_threaded(single);
  if (single) keep_multithreaded_apartment();
}

// With a single-threaded main thread the multithreaded apartment lives
// only while a script thread is in it, and the objects a thread made would
// die with the last such thread, though the main script still holds them.
// It is kept for the process's life: by CoIncrementMTAUsage where the
// system has it (Windows 8 on, Wine), else by a thread that stays in it.
void ComBridge::keep_multithreaded_apartment() {
  if (m_apartment_kept.exchange(true)) return;
  using Increment = HRESULT(WINAPI*)(void**);
  for (const wchar_t* library : {L"combase.dll", L"ole32.dll"}) {
    HMODULE module = GetModuleHandleW(library);
    auto increment = module ? reinterpret_cast<Increment>(
                                  reinterpret_cast<void*>(GetProcAddress(module, "CoIncrementMTAUsage")))
                            : nullptr;
    void* cookie = nullptr;
    if (increment && SUCCEEDED(increment(&cookie))) return;
  }
  std::thread([] {
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    for (;;) Sleep(INFINITE);
  }).detach();
}

void ComBridge::thread_ending(int32_t slot) {
  sinks().disconnect_thread(slot);
  // The main thread keeps COM for the process's life: the run's objects
  // may still be released after its end.
  if (slot != 0 && thread_com_state().initialised) {
    thread_com_state().initialised = false;
    CoUninitialize();
  }
}

void ComBridge::deliver_events(Interpreter& interpreter, CallFrame& frame) { sinks().deliver(interpreter, frame); }

void ComBridge::end_of_run() { sinks().disconnect_all(); }

}  // namespace vesk::com

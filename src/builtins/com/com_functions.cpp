// The COM built-ins: CREATEOLEOBJ, GETACTIVEOLEOBJ, GETOLEITEM, OLEEVENT,
// and VARTYPE's object kind.
//
// GETACTIVEOLEOBJ(progid, title, n) without a title asks the system for the
// class's active object. With a title it walks the running object table:
// an entry qualifies when its object is of the ProgID's class (an object
// that does not tell its class qualifies too) and the title, without
// regard to case, is part of the entry's name or of the object's Caption,
// Name, FullName, LocationName or Title; the n-th qualifying entry in the
// table's order is the result (n from 1, 1 when left out).
#include <objbase.h>
#include <objidl.h>

#include "builtins/com/com_bridge.h"
#include "builtins/com/com_calls.h"
#include "builtins/com/com_object.h"
#include "builtins/com/event_sink.h"
#include "builtins/com/variant_conversion.h"
#include "builtins/core/builtin_context.h"
#include "support/messages.h"
#include "support/unicode_case.h"

namespace vesk {
namespace {

Value com_failure(BuiltinContext& ctx, HRESULT hr, std::u16string text) {
  MemberOutcome outcome;
  outcome.ok = false;
  outcome.code = static_cast<int32_t>(hr);
  outcome.error = text.empty() ? com::failure_text(hr, nullptr) : std::move(text);
  return ctx.interpreter.com_failed(ctx.frame, outcome);
}

bool class_of_text(std::u16string_view text, CLSID& clsid) {
  std::u16string copy(text);
  if (SUCCEEDED(CLSIDFromProgID(reinterpret_cast<LPCOLESTR>(copy.c_str()), &clsid))) return true;
  return SUCCEEDED(CLSIDFromString(reinterpret_cast<LPCOLESTR>(copy.c_str()), &clsid));
}

bool contains_text(std::u16string_view haystack, const std::u16string& upper_needle) {
  return unicode_upper(haystack).find(upper_needle) != std::u16string::npos;
}

// Whether the running object [dispatch], entered as [entry_name], is titled
// [upper_title].
bool titled(IDispatch* dispatch, std::u16string_view entry_name, const std::u16string& upper_title) {
  if (contains_text(entry_name, upper_title)) return true;
  for (std::u16string_view property : {u"Caption", u"Name", u"FullName", u"LocationName", u"Title"}) {
    com::Variant v;
    if (com::get_property(dispatch, property, v.get()).ok() && v.get().vt == VT_BSTR &&
        contains_text(com::value_from_variant(v.get()).as_string(), upper_title))
      return true;
  }
  return false;
}

bool of_class(IUnknown* object, const CLSID& clsid) {
  com::ComPtr<IPersist> persist;
  CLSID own;
  if (FAILED(object->QueryInterface(IID_IPersist, persist.out_void())) || FAILED(persist->GetClassID(&own)))
    return true;
  return IsEqualCLSID(own, clsid);
}

Value running_by_title(const CLSID& clsid, std::u16string_view title, int64_t nth) {
  com::ComPtr<IRunningObjectTable> table;
  com::ComPtr<IEnumMoniker> monikers;
  com::ComPtr<IBindCtx> bind;
  if (FAILED(GetRunningObjectTable(0, table.out())) || FAILED(table->EnumRunning(monikers.out())) ||
      FAILED(CreateBindCtx(0, bind.out())))
    return Value::nothing();
  std::u16string upper_title = unicode_upper(title);
  com::ComPtr<IMoniker> moniker;
  while (monikers->Next(1, moniker.out(), nullptr) == S_OK) {
    com::ComPtr<IUnknown> object;
    if (FAILED(table->GetObject(moniker.get(), object.out())) || !of_class(object.get(), clsid)) continue;
    com::ComPtr<IDispatch> dispatch = object.query<IDispatch>(IID_IDispatch);
    if (!dispatch) continue;
    LPOLESTR display = nullptr;
    std::u16string entry_name;
    if (SUCCEEDED(moniker->GetDisplayName(bind.get(), nullptr, &display)) && display)
      entry_name = reinterpret_cast<const char16_t*>(display);
    CoTaskMemFree(display);
    if (titled(dispatch.get(), entry_name, upper_title) && --nth <= 0) return com::DispatchObject::make(dispatch.get());
  }
  return Value::nothing();
}

}  // namespace

// CREATEOLEOBJ(progid)
Value builtin_createoleobj(BuiltinContext& ctx) {
  CLSID clsid;
  if (!class_of_text(ctx.text(0), clsid)) return com_failure(ctx, REGDB_E_CLASSNOTREG, {});
  com::ComPtr<IDispatch> dispatch;
  HRESULT hr = com::bridge().with_timers_held(ctx.interpreter.on_gui_thread(), [&] {
    return CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER, IID_IDispatch,
                            dispatch.out_void());
  });
  if (FAILED(hr)) return com_failure(ctx, hr, {});
  return com::DispatchObject::make(dispatch.get());
}

// GETACTIVEOLEOBJ(progid, title, n)
Value builtin_getactiveoleobj(BuiltinContext& ctx) {
  CLSID clsid;
  if (!class_of_text(ctx.text(0), clsid)) return com_failure(ctx, REGDB_E_CLASSNOTREG, {});
  Value found;
  if (ctx.text(1).empty()) {
    com::ComPtr<IUnknown> unknown;
    HRESULT hr = GetActiveObject(clsid, nullptr, unknown.out());
    if (FAILED(hr)) return com_failure(ctx, hr, message(MessageId::ComNotRunning, ctx.text(0)));
    com::ComPtr<IDispatch> dispatch = unknown.query<IDispatch>(IID_IDispatch);
    found = com::DispatchObject::make(dispatch.get());
  } else {
    found = running_by_title(clsid, ctx.text(1), ctx.integer(2, 1));
  }
  if (found.is_nothing())
    return com_failure(ctx, MK_E_UNAVAILABLE, message(MessageId::ComNotRunning, ctx.text(0)));
  return found;
}

// GETOLEITEM(collection): the collection's items into ALL_OLE_ITEM; the
// result is their number.
Value builtin_getoleitem(BuiltinContext& ctx) {
  static const std::u16string k_array = u"ALL_OLE_ITEM";
  VariableStore& store = ctx.interpreter.store();
  store.reset_array(ctx.frame, k_array);
  if (ctx.site.arguments.empty()) return Value::i4(0);
  std::optional<Value> collection = evaluate_text(ctx, ctx.site.arguments[0]);
  if (!collection) return failed_result();
  auto* object = collection->is_object() ? dynamic_cast<com::DispatchObject*>(collection->as_object()) : nullptr;
  if (!object) return com_failure(ctx, E_POINTER, message(MessageId::ComNotAnObject, ctx.site.arguments[0]));
  HRESULT hr;
  com::ComPtr<IDispatch> dispatch = object->for_this_thread(hr);
  if (!dispatch) return com_failure(ctx, hr, {});
  com::Variant enumerator;
  com::CallResult r = com::invoke_dispatch(dispatch.get(), DISPID_NEWENUM, DISPATCH_METHOD | DISPATCH_PROPERTYGET, {},
                                           {}, &enumerator.get());
  if (!r.ok()) return com_failure(ctx, r.hr, r.error);
  com::ComPtr<IEnumVARIANT> items;
  IUnknown* unknown = enumerator.get().vt == VT_UNKNOWN    ? enumerator.get().punkVal
                      : enumerator.get().vt == VT_DISPATCH ? enumerator.get().pdispVal
                                                           : nullptr;
  if (!unknown || FAILED(unknown->QueryInterface(IID_IEnumVARIANT, items.out_void())))
    return com_failure(ctx, E_NOINTERFACE, {});
  int32_t count = 0;
  for (;;) {
    com::Variant item;
    ULONG fetched = 0;
    if (items->Next(1, &item.get(), &fetched) != S_OK || fetched == 0) break;
    store.append_array(ctx.frame, k_array, com::value_from_variant(item.get()));
    ++count;
  }
  return Value::i4(count);
}

// OLEEVENT(object, interface, event, function)
Value builtin_oleevent(BuiltinContext& ctx) {
  std::u16string function_name = unicode_upper(ctx.text(3));
  int32_t function = ctx.interpreter.user_function(function_name, ctx.frame);
  if (function < 0) return ctx.fail(message(MessageId::OleEventNoFunction, function_name));
  com::ConnectResult r = com::sinks().connect(ctx.interpreter, ctx.frame, ctx.value(0), unicode_upper(ctx.text(1)),
                                              unicode_upper(ctx.text(2)), function);
  if (r != com::ConnectResult::Connected) return ctx.fail(message(MessageId::OleEventNotAcquired));
  return ctx.true_value();
}

// VARTYPE(n, VAR_DISPATCH): the object whose reference number is n, when
// this process holds one; NOTHING for any other number.
Value object_by_identity(BuiltinContext& ctx, int64_t identity) {
  (void)ctx;
  return com::DispatchObject::find_live(static_cast<uint32_t>(identity));
}

}  // namespace vesk

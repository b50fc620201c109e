// One IDispatch call and the text of its failure (com_calls.h).
#include "builtins/com/com_calls.h"

#include <cstdio>
#include <vector>

namespace vesk::com {
namespace {

// Strips trailing CR, LF and spaces, so that a description or a system message ending in a line
// break can be followed directly by other text, as in " (name)".
std::u16string trimmed(std::u16string text) {
  while (!text.empty() && (text.back() == u'\r' || text.back() == u'\n' || text.back() == u' ')) text.pop_back();
  return text;
}

// A null BSTR gives empty text. The length comes from SysStringLen, so embedded NULs are kept.
std::u16string text_of(BSTR text) {
  return text ? trimmed(std::u16string(reinterpret_cast<const char16_t*>(text), SysStringLen(text))) : u"";
}

std::u16string system_text(HRESULT hr) {
  wchar_t* buffer = nullptr;
  // With FORMAT_MESSAGE_ALLOCATE_BUFFER the system allocates the buffer and it must be freed with
  // LocalFree. n counts the characters without the terminating NUL, and is 0 when the system has
  // no text for hr.
  DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                           nullptr, static_cast<DWORD>(hr), 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::u16string text;
  if (n && buffer) text.assign(reinterpret_cast<const char16_t*>(buffer), n);
  LocalFree(buffer);
  return trimmed(std::move(text));
}

}  // namespace

std::u16string failure_text(HRESULT hr, EXCEPINFO* exception) {
  std::u16string text;
  if (exception) {
    // The deferred fill-in must run before any field of the record is read, or the description may
    // still be empty.
    if (exception->pfnDeferredFillIn) exception->pfnDeferredFillIn(exception);
    text = text_of(exception->bstrDescription);
    // The exception's own code replaces hr, so that the system text and the hexadecimal fallback
    // describe it instead of DISP_E_EXCEPTION.
    if (FAILED(exception->scode)) hr = exception->scode;
    // The record's strings are owned here and freed, and the record is zeroed so nothing in it can
    // be freed or read twice.
    SysFreeString(exception->bstrDescription);
    SysFreeString(exception->bstrSource);
    SysFreeString(exception->bstrHelpFile);
    *exception = EXCEPINFO{};
  }
  if (text.empty()) {
    ComPtr<IErrorInfo> info;
    // GetErrorInfo returns S_FALSE, not S_OK, when the thread has no error object.
    if (GetErrorInfo(0, info.out()) == S_OK && info) {
      Bstr description;
      if (SUCCEEDED(info->GetDescription(description.out()))) text = text_of(description.get());
    }
  }
  if (text.empty()) text = system_text(hr);
  if (text.empty()) {
    char hex[16];
    // For example, hr 0x80004005 becomes "0x80004005": ten characters plus the NUL fit in the 16
    // bytes.
    std::snprintf(hex, sizeof hex, "0x%08lX", static_cast<unsigned long>(hr));
    text.assign(hex, hex + std::char_traits<char>::length(hex));
  }
  return text;
}

bool refused_form(HRESULT hr) {
  return hr == DISP_E_MEMBERNOTFOUND || hr == DISP_E_BADPARAMCOUNT || hr == DISP_E_PARAMNOTOPTIONAL ||
         hr == E_NOTIMPL;
}

// The names are copied because GetIDsOfNames takes NUL-terminated, non-const strings, which a
// string_view does not guarantee. An error names the first name, the member, as in "<text> (Foo)".
CallResult ids_of_names(IDispatch* dispatch, std::span<const std::u16string_view> names, DISPID* ids) {
  std::vector<std::u16string> copies(names.begin(), names.end());
  std::vector<LPOLESTR> pointers;
  for (std::u16string& name : copies) pointers.push_back(reinterpret_cast<LPOLESTR>(name.data()));
  CallResult r;
  r.hr = dispatch->GetIDsOfNames(IID_NULL, pointers.data(), static_cast<UINT>(pointers.size()), LOCALE_USER_DEFAULT,
                                 ids);
  if (FAILED(r.hr)) r.error = failure_text(r.hr, nullptr) + u" (" + copies.front() + u")";
  return r;
}

CallResult invoke_dispatch(IDispatch* dispatch, DISPID id, WORD flags, std::span<VARIANT> arguments,
                           std::span<DISPID> named, VARIANT* result) {
  DISPPARAMS params{arguments.data(), named.data(), static_cast<UINT>(arguments.size()),
                    static_cast<UINT>(named.size())};
  EXCEPINFO exception{};
  UINT bad_argument = 0;
  CallResult r;
  r.hr = dispatch->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, &params, result, &exception, &bad_argument);
  if (SUCCEEDED(r.hr)) return r;
  // Only DISP_E_EXCEPTION fills the exception record; any other failure is described from hr
  // alone.
  if (r.hr != DISP_E_EXCEPTION) {
    r.error = failure_text(r.hr, nullptr);
    return r;
  }
  // The exception's own code says more than "an exception occurred".
  if (exception.pfnDeferredFillIn) {
    exception.pfnDeferredFillIn(&exception);
    // Cleared so that failure_text does not call the fill-in a second time.
    exception.pfnDeferredFillIn = nullptr;
  }
  // When the server set a failing scode, for example E_ACCESSDENIED, the caller sees that code. An
  // exception with scode 0 leaves DISP_E_EXCEPTION.
  HRESULT code = FAILED(exception.scode) ? exception.scode : r.hr;
  r.error = failure_text(r.hr, &exception);
  r.hr = code;
  return r;
}

CallResult get_property(IDispatch* dispatch, std::u16string_view name, VARIANT& result) {
  DISPID id;
  CallResult r = ids_of_names(dispatch, std::span(&name, 1), &id);
  if (!r.ok()) return r;
  return invoke_dispatch(dispatch, id, DISPATCH_PROPERTYGET, {}, {}, &result);
}

CallResult put_property(IDispatch* dispatch, std::u16string_view name, VARIANT value) {
  DISPID id;
  CallResult r = ids_of_names(dispatch, std::span(&name, 1), &id);
  if (!r.ok()) return r;
  // A property put must pass its value as the single named argument DISPID_PROPERTYPUT.
  DISPID put = DISPID_PROPERTYPUT;
  return invoke_dispatch(dispatch, id, DISPATCH_PROPERTYPUT, std::span(&value, 1), std::span(&put, 1), nullptr);
}

}  // namespace vesk::com

namespace vesk::com {
namespace {

INVOKEKIND invoke_kind(WORD flags) {
  // Checked in this order, so DISPATCH_METHOD | DISPATCH_PROPERTYGET gives INVOKE_FUNC, and PUTREF
  // wins over PUT.
  if (flags & DISPATCH_METHOD) return INVOKE_FUNC;
  if (flags & DISPATCH_PROPERTYPUTREF) return INVOKE_PROPERTYPUTREF;
  if (flags & DISPATCH_PROPERTYPUT) return INVOKE_PROPERTYPUT;
  return INVOKE_PROPERTYGET;
}

// The type a parameter described as [type] points to, when it is a
// pointer to a scalar an argument variant can hold.
VARTYPE pointee(const TYPEDESC& type) {
  // VT_VARIANT and every other pointee not listed give VT_EMPTY.
  if (type.vt != VT_PTR || !type.lptdesc) return VT_EMPTY;
  switch (VARTYPE t = type.lptdesc->vt) {
    case VT_I1: case VT_I2: case VT_I4: case VT_I8: case VT_INT:
    case VT_UI1: case VT_UI2: case VT_UI4: case VT_UI8: case VT_UINT:
    case VT_R4: case VT_R8: case VT_CY: case VT_DATE: case VT_BSTR: case VT_BOOL:
      return t;
    default: return VT_EMPTY;
  }
}

}  // namespace

std::vector<VARTYPE> reference_types(IDispatch* dispatch, DISPID id, WORD flags) {
  ComPtr<ITypeInfo> info;
  TYPEATTR* attributes = nullptr;
  // Only the type information at index 0 is consulted; an object without it gives an empty result.
  if (FAILED(dispatch->GetTypeInfo(0, LOCALE_USER_DEFAULT, info.out())) || !info ||
      FAILED(info->GetTypeAttr(&attributes)))
    return {};
  // The count is copied because the attributes are released before the loop.
  WORD count = attributes->cFuncs;
  info->ReleaseTypeAttr(attributes);
  std::vector<VARTYPE> types;
  // The loop stops at the first matching member that has parameters. A match with no parameters
  // leaves types empty, so the search continues.
  for (UINT i = 0; i < count && types.empty(); ++i) {
    FUNCDESC* function = nullptr;
    if (FAILED(info->GetFuncDesc(i, &function))) continue;
    if (function->memid == id && function->invkind == invoke_kind(flags))
      for (SHORT k = 0; k < function->cParams; ++k) types.push_back(pointee(function->lprgelemdescParam[k].tdesc));
    // Every description that was obtained is released, whether or not it matched.
    info->ReleaseFuncDesc(function);
  }
  return types;
}

}  // namespace vesk::com

// One IDispatch call and the text of its failure (com_calls.h).
#include "builtins/com/com_calls.h"

#include <cstdio>
#include <vector>

namespace vesk::com {
namespace {

std::u16string trimmed(std::u16string text) {
  while (!text.empty() && (text.back() == u'\r' || text.back() == u'\n' || text.back() == u' ')) text.pop_back();
  return text;
}

std::u16string text_of(BSTR text) {
  return text ? trimmed(std::u16string(reinterpret_cast<const char16_t*>(text), SysStringLen(text))) : u"";
}

std::u16string system_text(HRESULT hr) {
  wchar_t* buffer = nullptr;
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
    if (exception->pfnDeferredFillIn) exception->pfnDeferredFillIn(exception);
    text = text_of(exception->bstrDescription);
    if (FAILED(exception->scode)) hr = exception->scode;
    SysFreeString(exception->bstrDescription);
    SysFreeString(exception->bstrSource);
    SysFreeString(exception->bstrHelpFile);
    *exception = EXCEPINFO{};
  }
  if (text.empty()) {
    ComPtr<IErrorInfo> info;
    if (GetErrorInfo(0, info.out()) == S_OK && info) {
      Bstr description;
      if (SUCCEEDED(info->GetDescription(description.out()))) text = text_of(description.get());
    }
  }
  if (text.empty()) text = system_text(hr);
  if (text.empty()) {
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%08lX", static_cast<unsigned long>(hr));
    text.assign(hex, hex + std::char_traits<char>::length(hex));
  }
  return text;
}

bool refused_form(HRESULT hr) {
  return hr == DISP_E_MEMBERNOTFOUND || hr == DISP_E_BADPARAMCOUNT || hr == DISP_E_PARAMNOTOPTIONAL ||
         hr == E_NOTIMPL;
}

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
  if (FAILED(r.hr)) r.error = failure_text(r.hr, r.hr == DISP_E_EXCEPTION ? &exception : nullptr);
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
  DISPID put = DISPID_PROPERTYPUT;
  return invoke_dispatch(dispatch, id, DISPATCH_PROPERTYPUT, std::span(&value, 1), std::span(&put, 1), nullptr);
}

}  // namespace vesk::com

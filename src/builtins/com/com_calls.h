// One IDispatch call and the text of its failure: what every member step,
// the COM built-ins and the browser window methods go through.
#pragma once

#include <windows.h>
#include <oaidl.h>

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "builtins/com/com_handles.h"

namespace vesk::com {

// The outcome of one call: [hr] and, when it failed, the text to show
// after "COM_Error:".
struct CallResult {
  HRESULT hr = S_OK;
  std::u16string error;
  bool ok() const { return SUCCEEDED(hr); }
};

// The dispatch ids of [names] (the member first, then the names of named
// arguments), looked up in the user's default locale.
CallResult ids_of_names(IDispatch* dispatch, std::span<const std::u16string_view> names, DISPID* ids);

// Invokes [id] of [dispatch] with [flags]. [arguments] are in COM's order:
// the named ones first (matching [named]), then the positional ones last
// to first. [result] may be null.
CallResult invoke_dispatch(IDispatch* dispatch, DISPID id, WORD flags, std::span<VARIANT> arguments,
                           std::span<DISPID> named, VARIANT* result);

// What the type information of [dispatch] declares for the parameters of
// the member [id] invoked as [flags]: for each parameter in order, the type
// that a by-reference parameter points to (`long*` gives VT_I4), VT_EMPTY
// for a VARIANT*, a parameter by value or one the description leaves
// open. Empty when the object describes no such member.
std::vector<VARTYPE> reference_types(IDispatch* dispatch, DISPID id, WORD flags);

// Reads the property [name] of [dispatch] (no arguments).
CallResult get_property(IDispatch* dispatch, std::u16string_view name, VARIANT& result);
// Writes the property [name] of [dispatch].
CallResult put_property(IDispatch* dispatch, std::u16string_view name, VARIANT value);

// The text of a failure: the server's description (the exception record,
// else the thread's error object), else the system's text for [hr], else
// the code in hexadecimal.
std::u16string failure_text(HRESULT hr, EXCEPINFO* exception);

// Whether [hr] says that the server knows no member of that form (so the
// other form, method or property, is worth a try).
bool refused_form(HRESULT hr);

}  // namespace vesk::com

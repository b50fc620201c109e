// Script values to and from VARIANT and SAFEARRAY: the one place where the
// two meet. Every argument, put value, result, event parameter and array
// element crosses here.
#pragma once

#include <windows.h>
#include <oaidl.h>

#include "engine/values/value.h"

namespace vesk::com {

// What a script's options change in the argument rules.
struct ArgumentRules {
  // OPTION OLDBOOL: a 16-bit 0 or 1 goes as a Boolean.
  bool old_bool = false;
};

// [value] as an argument of a call (or the value of a put) into [out],
// which the caller has initialised and clears. The argument rules: a whole
// double within 32 bits goes as a 32-bit integer, the text
// "__EMPTYPARAM__" as an omitted argument, under OPTION OLDBOOL a 16-bit 0
// or 1 as a Boolean; every other kind as itself.
HRESULT argument_to_variant(const Value& value, const ArgumentRules& rules, VARIANT& out);

// [value] as itself: each kind to its own variant type, a string to a BSTR
// with every unit (NULs too), an array to a SAFEARRAY with its bounds.
HRESULT value_to_variant(const Value& value, VARIANT& out);

// A variant as a script value: references followed, arrays with their
// lower bounds, objects as COM object values (NOTHING for a null one), a
// decimal as a double. A kind that has no script value (a record) gives
// Empty.
Value value_from_variant(const VARIANT& variant);

}  // namespace vesk::com

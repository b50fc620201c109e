// Script values to and from VARIANT and SAFEARRAY (variant_conversion.h).
#include "builtins/com/variant_conversion.h"

#include <cmath>
#include <vector>

#include "builtins/com/com_handles.h"
#include "builtins/com/com_object.h"
#include "engine/runtime/object_bridge.h"
#include "platform/platform.h"

namespace vesk::com {
namespace {

// SysAllocStringLen copies exactly size units, NULs included. On failure the type falls back to
// VT_EMPTY, so clearing the variant frees nothing.
HRESULT put_string(std::u16string_view text, VARIANT& out) {
  out.vt = VT_BSTR;
  out.bstrVal = SysAllocStringLen(reinterpret_cast<const OLECHAR*>(text.data()), static_cast<UINT>(text.size()));
  if (!out.bstrVal && !text.empty()) {
    out.vt = VT_EMPTY;
    return E_OUTOFMEMORY;
  }
  return S_OK;
}

// The element type a script array travels as: a typed array keeps its
// type where COM has one, anything else goes as variants.
VARTYPE safe_array_type(VarType element) {
  // Any kind without a COM element type here, an object for example, travels as VT_VARIANT and is
  // converted element by element.
  switch (element) {
    case VarType::I2: return VT_I2;
    case VarType::I4: return VT_I4;
    case VarType::R4: return VT_R4;
    case VarType::R8: return VT_R8;
    case VarType::Currency: return VT_CY;
    case VarType::Date: return VT_DATE;
    case VarType::String: return VT_BSTR;
    case VarType::Bool: return VT_BOOL;
    case VarType::I1: return VT_I1;
    case VarType::UI1: return VT_UI1;
    case VarType::UI2: return VT_UI2;
    case VarType::UI4: return VT_UI4;
    case VarType::I8: return VT_I8;
    case VarType::UI8: return VT_UI8;
    default: return VT_VARIANT;
  }
}

// The SAFEARRAY index vector of row-major position [position], in the
// order of the dimensions as SafeArrayCreate took them (the leftmost
// first; the last varies fastest in a script array).
void indices_of(const ArrayData& array, size_t position, std::vector<LONG>& indices) {
  // The position is split from the last dimension backward, by remainder and quotient. For
  // example, with dimensions (lower 1, count 2) and (lower 0, count 3), position 4 gives 4 % 3 = 1
  // and then 1 % 2 = 1, so the indices are (2, 1). A count of 0 counts as 1, which avoids dividing
  // by zero.
  size_t n = array.dimensions.size();
  indices.resize(n);
  for (size_t k = n; k-- > 0;) {
    const ArrayData::Dimension& d = array.dimensions[k];
    size_t count = d.count > 0 ? static_cast<size_t>(d.count) : 1;
    indices[k] = d.lower + static_cast<LONG>(position % count);
    position /= count;
  }
}

// Puts [element] at [indices] of [array], whose element type is [type].
HRESULT put_element(SAFEARRAY* array, VARTYPE type, LONG* indices, const Value& element) {
  Variant v;
  HRESULT hr = value_to_variant(element, v.get());
  if (FAILED(hr)) return hr;
  if (type == VT_VARIANT) return SafeArrayPutElement(array, indices, &v.get());
  // Converted only when the type differs; a failed conversion ends the whole array's conversion.
  if (v.get().vt != type) {
    hr = VariantChangeType(&v.get(), &v.get(), 0, type);
    if (FAILED(hr)) return hr;
  }
  // A BSTR element is passed as the string itself; every other type as a
  // pointer to its data, which starts where the variant's union starts.
  if (type == VT_BSTR) return SafeArrayPutElement(array, indices, v.get().bstrVal);
  return SafeArrayPutElement(array, indices, &v.get().lVal);
}

// Each dimension's count and lower bound become a SAFEARRAYBOUND.
HRESULT array_to_variant(const ArrayData& data, VARIANT& out) {
  std::vector<SAFEARRAYBOUND> bounds;
  for (const ArrayData::Dimension& d : data.dimensions) bounds.push_back({static_cast<ULONG>(d.count), d.lower});
  // An array with no dimensions goes as one dimension with no elements.
  if (bounds.empty()) bounds.push_back({0, 0});
  VARTYPE type = safe_array_type(data.element_type);
  SAFEARRAY* array = SafeArrayCreate(type, static_cast<UINT>(bounds.size()), bounds.data());
  if (!array) return E_OUTOFMEMORY;
  std::vector<LONG> indices;
  for (size_t i = 0; i < data.elements.size(); ++i) {
    indices_of(data, i, indices);
    HRESULT hr = put_element(array, type, indices.data(), data.elements[i]);
    // One failed element destroys the array and returns that error, leaving out untouched.
    if (FAILED(hr)) {
      SafeArrayDestroy(array);
      return hr;
    }
  }
  out.vt = static_cast<VARTYPE>(VT_ARRAY | type);
  out.parray = array;
  return S_OK;
}

// INT and UINT become the 32-bit kinds and a decimal becomes a double. Both object types become
// Object, and any other type is cast to VarType unchanged.
VarType element_kind(VARTYPE type) {
  switch (type) {
    case VT_VARIANT: return VarType::Variant;
    case VT_BSTR: return VarType::String;
    case VT_DISPATCH:
    case VT_UNKNOWN: return VarType::Object;
    case VT_INT: return VarType::I4;
    case VT_UINT: return VarType::UI4;
    case VT_DECIMAL: return VarType::R8;
    default: return static_cast<VarType>(type);
  }
}

// SAFEARRAY dimensions are numbered from 1, while the script array keeps their order and lower
// bounds.
Value array_from_safe_array(SAFEARRAY* array) {
  VARTYPE type = VT_EMPTY;
  if (!array || FAILED(SafeArrayGetVartype(array, &type))) return Value::empty();
  auto data = make_ref<ArrayData>();
  data->element_type = element_kind(type);
  UINT n = SafeArrayGetDim(array);
  // An array with no dimensions holds no elements.
  size_t total = n ? 1 : 0;
  for (UINT k = 1; k <= n; ++k) {
    LONG lower = 0, upper = -1;
    SafeArrayGetLBound(array, k, &lower);
    SafeArrayGetUBound(array, k, &upper);
    // An upper bound below the lower bound gives a count of 0.
    int32_t count = upper >= lower ? upper - lower + 1 : 0;
    data->dimensions.push_back({lower, count});
    total *= static_cast<size_t>(count);
  }
  // The cap is checked before any element is allocated; an array over it becomes Empty.
  if (total > static_cast<size_t>(k_max_array_elements)) return Value::empty();
  data->elements.resize(total);
  std::vector<LONG> indices;
  for (size_t i = 0; i < total; ++i) {
    indices_of(*data, i, indices);
    Variant v;
    HRESULT hr;
    if (type == VT_VARIANT) {
      // A variant element is copied whole into the Variant.
      hr = SafeArrayGetElement(array, indices.data(), &v.get());
    } else {
      // The element lands where the union starts; a decimal covers the
      // whole variant, its type word included, so the type is set after.
      hr = SafeArrayGetElement(array, indices.data(), type == VT_DECIMAL ? static_cast<void*>(&v.get().decVal)
                                                                         : static_cast<void*>(&v.get().lVal));
      if (SUCCEEDED(hr)) v.get().vt = type;
    }
    // An element that cannot be read stays Empty.
    if (SUCCEEDED(hr)) data->elements[i] = value_from_variant(v.get());
  }
  return Value::array(std::move(data));
}

// An unknown object without IDispatch, like a null one, becomes NOTHING.
Value object_from_unknown(IUnknown* unknown) {
  if (!unknown) return Value::nothing();
  ComPtr<IDispatch> dispatch;
  if (FAILED(unknown->QueryInterface(IID_IDispatch, dispatch.out_void()))) return Value::nothing();
  return DispatchObject::make(dispatch.get());
}

}  // namespace

// VariantInit runs first, so out is valid to clear even when an error returns.
HRESULT value_to_variant(const Value& value, VARIANT& out) {
  VariantInit(&out);
  if (value.is_array()) return array_to_variant(value.as_array(), out);
  switch (value.type()) {
    case VarType::Empty: return S_OK;
    case VarType::Null: out.vt = VT_NULL; return S_OK;
    case VarType::I2: out.vt = VT_I2; out.iVal = value.as_i2(); return S_OK;
    case VarType::I4: out.vt = VT_I4; out.lVal = value.as_i4(); return S_OK;
    case VarType::R4: out.vt = VT_R4; out.fltVal = value.as_r4(); return S_OK;
    case VarType::R8: out.vt = VT_R8; out.dblVal = value.as_r8(); return S_OK;
    // A currency travels as its scaled 64-bit integer.
    case VarType::Currency: out.vt = VT_CY; out.cyVal.int64 = value.as_i8(); return S_OK;
    case VarType::Date: out.vt = VT_DATE; out.date = value.as_r8(); return S_OK;
    case VarType::String: return put_string(value.as_string(), out);
    case VarType::AnsiString: return put_string(platform::ansi_to_utf16(value.as_ansi_string()), out);
    case VarType::Object: {
      // An object that is not a COM object, or a missing one, goes as a null dispatch pointer.
      out.vt = VT_DISPATCH;
      out.pdispVal = nullptr;
      if (auto* object = dynamic_cast<DispatchObject*>(value.as_object())) {
        HRESULT hr;
        // detach hands the reference to the variant, which the caller's clear releases.
        out.pdispVal = object->for_this_thread(hr).detach();
        if (FAILED(hr)) {
          out.vt = VT_EMPTY;
          return hr;
        }
      }
      return S_OK;
    }
    case VarType::Error: out.vt = VT_ERROR; out.scode = value.error_code(); return S_OK;
    case VarType::Bool: out.vt = VT_BOOL; out.boolVal = value.bool_word(); return S_OK;
    // These kinds are narrowed by a plain cast from the 64-bit value, so bits outside the target
    // width are lost.
    case VarType::I1: out.vt = VT_I1; out.cVal = static_cast<CHAR>(value.as_i8()); return S_OK;
    case VarType::UI1: out.vt = VT_UI1; out.bVal = static_cast<BYTE>(value.as_i8()); return S_OK;
    case VarType::UI2: out.vt = VT_UI2; out.uiVal = static_cast<USHORT>(value.as_i8()); return S_OK;
    case VarType::UI4: out.vt = VT_UI4; out.ulVal = static_cast<ULONG>(value.as_i8()); return S_OK;
    case VarType::I8: out.vt = VT_I8; out.llVal = value.as_i8(); return S_OK;
    case VarType::UI8: out.vt = VT_UI8; out.ullVal = value.as_ui8(); return S_OK;
    default: return DISP_E_BADVARTYPE;
  }
}

// The rules are tried in order. For example, 3.0 goes as VT_I4 3, while 2.5 and 3e9 stay doubles;
// the 16-bit 1 becomes a Boolean only under old_bool.
HRESULT argument_to_variant(const Value& value, const ArgumentRules& rules, VARIANT& out) {
  VariantInit(&out);
  if (value.is(VarType::I2) && rules.old_bool && (value.as_i2() == 0 || value.as_i2() == 1)) {
    out.vt = VT_BOOL;
    out.boolVal = value.as_i2() ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  }
  if (value.is(VarType::R8)) {
    double d = value.as_r8();
    if (std::trunc(d) == d && d >= INT32_MIN && d <= INT32_MAX) {
      out.vt = VT_I4;
      out.lVal = static_cast<LONG>(d);
      return S_OK;
    }
  }
  if (value.is_string() && value.as_string() == k_empty_param) {
    out.vt = VT_ERROR;
    out.scode = DISP_E_PARAMNOTFOUND;
    return S_OK;
  }
  return value_to_variant(value, out);
}

Value value_from_variant(const VARIANT& variant) {
  // A reference is followed by copying what it points to, then the copy is converted as a direct
  // value.
  if (variant.vt & VT_BYREF) {
    Variant direct;
    if (FAILED(VariantCopyInd(&direct.get(), const_cast<VARIANT*>(&variant)))) return Value::empty();
    return value_from_variant(direct.get());
  }
  if (variant.vt & VT_ARRAY) return array_from_safe_array(variant.parray);
  switch (variant.vt) {
    case VT_NULL: return Value::null();
    case VT_I2: return Value::i2(variant.iVal);
    case VT_I4: return Value::i4(variant.lVal);
    case VT_INT: return Value::i4(variant.intVal);
    case VT_R4: return Value::r4(variant.fltVal);
    case VT_R8: return Value::r8(variant.dblVal);
    case VT_CY: return Value::currency(variant.cyVal.int64);
    case VT_DATE: return Value::date(variant.date);
    // A null BSTR gives a string of length 0.
    case VT_BSTR:
      return Value::string(std::u16string_view(reinterpret_cast<const char16_t*>(variant.bstrVal),
                                               variant.bstrVal ? SysStringLen(variant.bstrVal) : 0));
    case VT_DISPATCH: return DispatchObject::make(variant.pdispVal);
    case VT_UNKNOWN: return object_from_unknown(variant.punkVal);
    case VT_ERROR: return Value::error(variant.scode);
    case VT_BOOL: return Value::boolean_word(variant.boolVal);
    case VT_I1: return Value::i1(static_cast<int8_t>(variant.cVal));
    case VT_UI1: return Value::byte(variant.bVal);
    case VT_UI2: return Value::word(variant.uiVal);
    case VT_UI4: return Value::ui4(variant.ulVal);
    case VT_UINT: return Value::ui4(variant.uintVal);
    case VT_I8: return Value::i8(variant.llVal);
    case VT_UI8: return Value::ui8(variant.ullVal);
    case VT_DECIMAL: {
      Variant as_double;
      // A decimal that cannot become a double gives Empty.
      if (FAILED(VariantChangeType(&as_double.get(), const_cast<VARIANT*>(&variant), 0, VT_R8))) return Value::empty();
      return Value::r8(as_double.get().dblVal);
    }
    default: return Value::empty();
  }
}

}  // namespace vesk::com

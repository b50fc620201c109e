// DEF_DLL calls on Windows: the libraries loaded safely and kept for the
// run, the function looked up by its exact name, the prepared image run
// through the call thunk, and VARIANT and SAFEARRAY values made with OLE.
// On other systems this file is empty and DEF_DLL calls are not available.
#ifdef _WIN32
#include <windows.h>

#include <oleauto.h>

#include <cstdio>
#include <mutex>

#include "builtins/core/dll_caller.h"
#include "builtins/core/dll_image.h"
#include "builtins/core/dll_thunk.h"
#include "engine/runtime/interpreter.h"
#include "engine/values/conversion.h"
#include "platform/platform.h"
#include "support/messages.h"
#include "support/text.h"

namespace vesk {
namespace {

const wchar_t* wide(const std::u16string& text) { return reinterpret_cast<const wchar_t*>(text.c_str()); }

// "C0000005: NAME": the exception's code as Windows writes it, and the function.
std::u16string exception_text(uint32_t code, const std::u16string& function) {
  char digits[9];
  std::snprintf(digits, sizeof digits, "%08X", static_cast<unsigned>(code));
  return std::u16string(digits, digits + 8) + u": " + function;
}

// A library named with a folder is loaded from there (a relative folder
// from the current one). A bare name is looked for only in the program's
// own folder and the system folders, never in the current folder or the
// script's: a file put there under a system library's name would run
// inside the program otherwise.
HMODULE load_library(const std::u16string& name) {
  bool has_folder = name.find_first_of(u"\\/") != std::u16string::npos;
  if (has_folder) {
    std::u16string path = platform::absolute_path(name);
    HMODULE module = LoadLibraryExW(wide(path), nullptr,
                                    LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
    if (module || GetLastError() != ERROR_INVALID_PARAMETER) return module;
    return LoadLibraryExW(wide(path), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  }
  HMODULE module = LoadLibraryExW(wide(name), nullptr, LOAD_LIBRARY_SEARCH_APPLICATION_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (module || GetLastError() != ERROR_INVALID_PARAMETER) return module;
  // A system without the search flags: the system folder by full path,
  // then the program's folder.
  wchar_t folder[MAX_PATH];
  UINT length = GetSystemDirectoryW(folder, MAX_PATH);
  if (length > 0 && length < MAX_PATH) {
    std::wstring path = std::wstring(folder, length) + L"\\" + wide(name);
    if ((module = LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH))) return module;
  }
  DWORD n = GetModuleFileNameW(nullptr, folder, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return nullptr;
  std::wstring path(folder, n);
  path = path.substr(0, path.find_last_of(L"\\/") + 1) + wide(name);
  return LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}

// Script values and OLE variants, for VARIANT and SAFEARRAY parameters.
class OleMarshal : public DllOleMarshal {
 public:
  size_t variant_size() const override { return sizeof(VARIANT); }

  bool to_variant(const Value& value, void* out) override {
    VARIANT& v = *static_cast<VARIANT*>(out);
    VariantInit(&v);
    if (value.is_array()) {
      SAFEARRAY* array = static_cast<SAFEARRAY*>(to_safearray(value));
      if (!array) return false;
      v.vt = VT_ARRAY | VT_VARIANT;
      v.parray = array;
      return true;
    }
    switch (value.type()) {
      case VarType::Empty: return true;
      case VarType::Null: v.vt = VT_NULL; return true;
      case VarType::Bool: v.vt = VT_BOOL; v.boolVal = value.as_i2() ? VARIANT_TRUE : VARIANT_FALSE; return true;
      case VarType::I2: case VarType::I1: case VarType::UI1: case VarType::UI2: case VarType::I4:
        v.vt = VT_I4; v.lVal = static_cast<LONG>(value.as_i8()); return true;
      case VarType::UI4: case VarType::I8: case VarType::UI8:
        v.vt = VT_I8; v.llVal = value.as_i8(); return true;
      case VarType::R4: v.vt = VT_R4; v.fltVal = value.as_r4(); return true;
      case VarType::Date: v.vt = VT_DATE; v.date = value.as_r8(); return true;
      case VarType::String: case VarType::AnsiString: {
        Converted<std::u16string> t = to_text(value);
        v.vt = VT_BSTR;
        v.bstrVal = SysAllocStringLen(reinterpret_cast<const OLECHAR*>(t->data()), static_cast<UINT>(t->size()));
        return true;
      }
      default: {
        Converted<double> d = to_double(value);
        if (!d.ok()) return false;
        v.vt = VT_R8;
        v.dblVal = *d;
        return true;
      }
    }
  }

  Value from_variant(const void* in) override {
    const VARIANT& v = *static_cast<const VARIANT*>(in);
    if (v.vt & VT_ARRAY) return from_safearray(v.parray);
    switch (v.vt) {
      case VT_NULL: return Value::null();
      case VT_I2: return Value::i2(v.iVal);
      case VT_I4: case VT_INT: return Value::i4(v.lVal);
      case VT_R4: return Value::r8(v.fltVal);
      case VT_R8: return Value::r8(v.dblVal);
      case VT_DATE: return Value::date(v.date);
      case VT_BSTR:
        return Value::string(std::u16string_view(reinterpret_cast<const char16_t*>(v.bstrVal), SysStringLen(v.bstrVal)));
      case VT_BOOL: return Value::boolean(v.boolVal != VARIANT_FALSE);
      case VT_ERROR: return Value::error(v.scode);
      case VT_I1: return Value::i1(v.cVal);
      case VT_UI1: return Value::byte(v.bVal);
      case VT_UI2: return Value::word(v.uiVal);
      case VT_UI4: case VT_UINT: return Value::ui4(v.ulVal);
      case VT_I8: return Value::i8(v.llVal);
      case VT_UI8: return Value::ui8(v.ullVal);
      default: return Value();
    }
  }

  void clear_variant(void* v) override { VariantClear(static_cast<VARIANT*>(v)); }

  // A one-dimensional array of variants, from index 0.
  void* to_safearray(const Value& value) override {
    if (!value.is_array()) return nullptr;
    const std::vector<Value>& elements = value.as_array().elements;
    SAFEARRAY* array = SafeArrayCreateVector(VT_VARIANT, 0, static_cast<ULONG>(elements.size()));
    if (!array) return nullptr;
    for (LONG i = 0; i < static_cast<LONG>(elements.size()); ++i) {
      VARIANT v;
      if (!to_variant(elements[static_cast<size_t>(i)], &v) || FAILED(SafeArrayPutElement(array, &i, &v))) {
        VariantClear(&v);
        SafeArrayDestroy(array);
        return nullptr;
      }
      VariantClear(&v);
    }
    return array;
  }

  // The elements of a one-dimensional safe array of any element type.
  Value from_safearray(const void* in) override {
    SAFEARRAY* array = const_cast<SAFEARRAY*>(static_cast<const SAFEARRAY*>(in));
    VARTYPE type = VT_EMPTY;
    LONG low = 0, high = -1;
    if (!array || SafeArrayGetDim(array) != 1 || FAILED(SafeArrayGetVartype(array, &type)) ||
        FAILED(SafeArrayGetLBound(array, 1, &low)) || FAILED(SafeArrayGetUBound(array, 1, &high)))
      return Value();
    std::vector<Value> elements;
    for (LONG i = low; i <= high; ++i) {
      VARIANT v;
      VariantInit(&v);
      HRESULT hr = type == VT_VARIANT ? SafeArrayGetElement(array, &i, &v) : SafeArrayGetElement(array, &i, &v.lVal);
      if (type != VT_VARIANT) v.vt = type;
      elements.push_back(SUCCEEDED(hr) ? from_variant(&v) : Value());
      if (SUCCEEDED(hr)) VariantClear(&v);
    }
    return Value::array_of(std::move(elements));
  }

  void destroy_safearray(void* array) override { SafeArrayDestroy(static_cast<SAFEARRAY*>(array)); }
};

class WindowsDllCaller : public DllCaller {
 public:
  DllCallOutcome call(const DllDefinition& definition, std::span<const Value> arguments) override {
    DllCallOutcome outcome;
    auto fail = [&](std::u16string text) {
      outcome.ok = false;
      outcome.error = std::move(text);
      outcome.value = Value::byte(0);
      return outcome;
    };
    DllCallImage image(&m_ole);
    if (std::u16string error = image.build(definition, arguments); !error.empty()) return fail(error);
    HMODULE module = library(definition.library);
    if (!module) return fail(message(MessageId::DllNotLoaded, definition.library));
    std::string export_name(definition.function.begin(), definition.function.end());
    FARPROC function = GetProcAddress(module, export_name.c_str());
    if (!function) return fail(message(MessageId::DllNoFunction, definition.function));
    DllRawResult raw;
    bool floating = definition.result == k_dll_float || definition.result == k_dll_double ||
                    definition.result == k_dll_extended;
    int32_t flags = (definition.caller_cleans ? 1 : 0) | (floating ? 2 : 0);
    std::span<const std::byte> bytes = image.bytes();
    int32_t off = vesk_dll_call(reinterpret_cast<const void*>(function), bytes.data(), bytes.size(), flags, &raw);
    if (raw.exception != 0) return fail(message(MessageId::DllFault, exception_text(raw.exception, definition.function)));
    if (off != 0) return fail(message(MessageId::DllStackUnbalanced, definition.function));
    outcome.value = image.result(definition, raw);
    outcome.write_back = image.write_back();
    return outcome;
  }

  void end_of_run() override {
    std::lock_guard guard(m_lock);
    for (auto& [name, module] : m_libraries) FreeLibrary(module);
    m_libraries.clear();
  }

 private:
  // The library in the cache, or loaded now. Every library a run loaded
  // stays until the run ends: a callback or a pointer that one of its
  // functions handed out must not outlive its code.
  HMODULE library(const std::u16string& name) {
    std::u16string key = ascii_upper(name);
    std::lock_guard guard(m_lock);
    for (auto& [cached, module] : m_libraries)
      if (cached == key) return module;
    HMODULE module = load_library(name);
    if (module) m_libraries.emplace_back(key, module);
    return module;
  }

  std::mutex m_lock;
  std::vector<std::pair<std::u16string, HMODULE>> m_libraries;
  OleMarshal m_ole;
};

}  // namespace

void install_dll_caller(Interpreter& interpreter) {
  static WindowsDllCaller caller;
  interpreter.set_dll_caller(&caller);
  interpreter.set_cleanup_step(CleanupStep::DllLibraries, [] { caller.end_of_run(); });
}

}  // namespace vesk
#endif

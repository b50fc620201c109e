// DEF_DLL calls on Windows: the libraries loaded safely and kept for the
// run, the function looked up by its exact name, the prepared image run
// through the call thunk, and VARIANT and SAFEARRAY values converted by the
// COM bridge.
// On other systems this file is empty and DEF_DLL calls are not available.
#ifdef _WIN32
#include <windows.h>

#include <oleauto.h>

#include <cstdio>
#include <mutex>

#include "builtins/com/variant_conversion.h"
#include "builtins/core/dll_caller.h"
#include "builtins/core/dll_image.h"
#include "builtins/core/dll_thunk.h"
#include "engine/runtime/interpreter.h"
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

// VARIANT and SAFEARRAY parameters and results cross with the COM
// bridge's conversion: a value goes as itself (a string as a BSTR, an
// array as a safe array with its bounds and element type), and comes back
// as the bridge gives it (any shape of array, references followed).
class OleMarshal : public DllOleMarshal {
 public:
  size_t variant_size() const override { return sizeof(VARIANT); }

  bool to_variant(const Value& value, void* out) override {
    return SUCCEEDED(com::value_to_variant(value, *static_cast<VARIANT*>(out)));
  }

  Value from_variant(const void* in) override { return com::value_from_variant(*static_cast<const VARIANT*>(in)); }

  void clear_variant(void* v) override { VariantClear(static_cast<VARIANT*>(v)); }

  void* to_safearray(const Value& value) override {
    if (!value.is_array()) return nullptr;
    VARIANT v;
    if (FAILED(com::value_to_variant(value, v))) return nullptr;
    return v.parray;  // the variant gives its array up and needs no clearing
  }

  Value from_safearray(const void* in) override {
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_ARRAY | VT_VARIANT;  // the bridge reads the element type from the array itself
    v.parray = const_cast<SAFEARRAY*>(static_cast<const SAFEARRAY*>(in));
    return com::value_from_variant(v);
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

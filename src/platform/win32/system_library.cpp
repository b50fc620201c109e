// Loading the system's libraries from the system folder, and keeping later
// loads by name out of the program's folder and the current one.
#include "platform/win32/system_library.h"

#include <algorithm>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/platform.h"

namespace vesk::platform {
namespace {

HMODULE load_from_system_folder(const wchar_t* library) {
  if (HMODULE module = LoadLibraryExW(library, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32)) return module;
  // A system without the search flags (Windows 7 without its loader update)
  // refuses the flag: the full path of the system folder stands in (a full
  // path is not redirected by the manifest: the common controls come in
  // their old version there).
  if (GetLastError() != ERROR_INVALID_PARAMETER) return nullptr;
  wchar_t folder[MAX_PATH];
  UINT length = GetSystemDirectoryW(folder, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return nullptr;
  std::wstring path = std::wstring(folder, length) + L"\\" + library;
  return LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}

}  // namespace

FARPROC system_function(const wchar_t* library, const char* name) {
  // Each library is loaded once; a failed load is not tried again.
  static std::mutex lock;
  static std::vector<std::pair<std::wstring, HMODULE>> loaded;
  HMODULE module = nullptr;
  {
    std::lock_guard guard(lock);
    auto found = std::find_if(loaded.begin(), loaded.end(), [&](const auto& entry) { return entry.first == library; });
    if (found != loaded.end()) {
      module = found->second;
    } else {
      module = load_from_system_folder(library);
      loaded.emplace_back(library, module);
    }
  }
  return module ? GetProcAddress(module, name) : nullptr;
}

bool load_common_controls(DWORD classes) {
  static const auto init = system_function_as<decltype(&InitCommonControlsEx)>(L"comctl32.dll", "InitCommonControlsEx");
  INITCOMMONCONTROLSEX controls{sizeof controls, classes};
  return init && init(&controls);
}

void restrict_library_search() {
  // Looked up, not imported: Windows 7 has it only with its loader update,
  // and a missing import would keep the program from starting at all.
  using SetDefault = BOOL(WINAPI*)(DWORD);
  auto set_default = reinterpret_cast<SetDefault>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "SetDefaultDllDirectories")));
  if (set_default) set_default(LOAD_LIBRARY_SEARCH_SYSTEM32);
}

}  // namespace vesk::platform

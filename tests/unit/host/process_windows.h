// What the tests that drive vesk.exe from outside share: waiting for a
// condition and for a process's top-level windows, and reading a window's
// controls. Windows only.
#pragma once

#include <windows.h>

#include <chrono>
#include <string>
#include <thread>

namespace vesk_test {

// Whether [condition] came true within [seconds], asked every 50 ms.
template <class Condition>
bool eventually(Condition condition, int seconds) {
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

struct WindowSearch {
  DWORD process;
  const wchar_t* klass;
  bool hidden_too = false;
  HWND found = nullptr;
};

inline BOOL CALLBACK find_window_of(HWND window, LPARAM data) {
  auto* search = reinterpret_cast<WindowSearch*>(data);
  DWORD pid = 0;
  GetWindowThreadProcessId(window, &pid);
  wchar_t klass[64] = {};
  GetClassNameW(window, klass, 64);
  if (pid != search->process || !(search->hidden_too || IsWindowVisible(window)) || wcscmp(klass, search->klass) != 0)
    return TRUE;
  search->found = window;
  return FALSE;
}

// The top-level window of class [klass] of process [process] (visible
// only, unless [hidden_too]), now.
inline HWND top_window_of(DWORD process, const wchar_t* klass, bool hidden_too = false) {
  WindowSearch search{process, klass, hidden_too};
  EnumWindows(find_window_of, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

// The visible top-level window of class [klass] of [p], waited for.
inline HWND wait_window(const PROCESS_INFORMATION& p, const wchar_t* klass, int seconds = 20) {
  HWND found = nullptr;
  eventually([&] { return (found = top_window_of(p.dwProcessId, klass)) != nullptr; }, seconds);
  return found;
}

// The texts of [parent]'s controls, each followed by "|".
inline std::wstring text_of_children(HWND parent) {
  std::wstring all;
  for (HWND c = GetWindow(parent, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
    wchar_t text[512] = {};
    GetWindowTextW(c, text, 512);
    all += text;
    all += L"|";
  }
  return all;
}

}  // namespace vesk_test

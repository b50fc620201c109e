// The started threads of the process, as the loader's thread notifications
// report them (thread_starts_win32.h).
#include "main/thread_starts_win32.h"

#include <windows.h>
#include <tlhelp32.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <vector>

namespace vesk::test {
namespace {

// The threads that have started and not yet ended, by id. A thread runs
// the loader's notifications only once it is fully set up, so a thread in
// the process but not here is still starting (or already ending).
struct StartedThreads {
  std::mutex lock;
  std::vector<DWORD> ids;
  // Set on every change, once a waiter made it.
  std::atomic<HANDLE> changed{nullptr};

  void add(DWORD id) {
    std::lock_guard hold(lock);
    ids.push_back(id);
  }
  void remove(DWORD id) {
    std::lock_guard hold(lock);
    ids.erase(std::remove(ids.begin(), ids.end(), id), ids.end());
  }
  bool has(DWORD id) {
    std::lock_guard hold(lock);
    return std::find(ids.begin(), ids.end(), id) != ids.end();
  }
};

StartedThreads& started() {
  static StartedThreads threads;
  return threads;
}

// The program's thread-local-storage callback: the loader calls it on each
// new thread before the thread's own code, and on each thread that ends.
void NTAPI on_thread_notice(PVOID, DWORD reason, PVOID) {
  if (reason == DLL_THREAD_ATTACH) {
    started().add(GetCurrentThreadId());
  } else if (reason == DLL_THREAD_DETACH) {
    started().remove(GetCurrentThreadId());
  } else {
    return;
  }
  if (HANDLE changed = started().changed.load()) SetEvent(changed);
}

// The C runtime gathers the callbacks from the .CRT$XL? sections, in the
// order of their names, into the program's TLS directory.
extern "C" __attribute__((section(".CRT$XLV"), used)) const PIMAGE_TLS_CALLBACK vesk_thread_notice = on_thread_notice;

bool all_started() {
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return false;
  DWORD process = GetCurrentProcessId(), self = GetCurrentThreadId();
  THREADENTRY32 entry{};
  entry.dwSize = sizeof entry;
  bool all = true;
  for (BOOL more = Thread32First(snapshot, &entry); more && all; more = Thread32Next(snapshot, &entry)) {
    if (entry.th32OwnerProcessID == process && entry.th32ThreadID != self) all = started().has(entry.th32ThreadID);
  }
  CloseHandle(snapshot);
  return all;
}

}  // namespace

bool wait_until_threads_started(uint32_t timeout_ms) {
  if (!started().changed.load()) {
    HANDLE made = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    HANDLE none = nullptr;
    if (!started().changed.compare_exchange_strong(none, made)) CloseHandle(made);
  }
  ULONGLONG deadline = GetTickCount64() + timeout_ms;
  for (;;) {
    if (all_started()) return true;
    ULONGLONG now = GetTickCount64();
    if (now >= deadline) return false;
    WaitForSingleObject(started().changed.load(), static_cast<DWORD>(deadline - now));
  }
}

}  // namespace vesk::test

// The recorder library RecVsk.dll: system-wide low-level keyboard and
// mouse hooks (and for the high level the command hooks) on a thread of
// their own, a queue of text records, and the four entries the host
// calls. Input that the program itself injects carries its input tag and
// is left out.
#include <windows.h>

#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "recvsk/event_records.h"
#include "recvsk/shared_state.h"
#include "support/input_tag.h"

namespace vesk::recvsk {
namespace {

HINSTANCE g_instance = nullptr;

// Moves beyond this many unread records are dropped: a host that stopped
// reading must not make the queue grow for ever. Other events still queue.
constexpr size_t k_move_limit = 1 << 16;

// A hook that is removed when its owner goes.
struct Hook {
  HHOOK handle = nullptr;
  Hook(int kind, HOOKPROC proc) : handle(SetWindowsHookExW(kind, proc, g_instance, 0)) {}
  ~Hook() {
    if (handle) UnhookWindowsHookEx(handle);
  }
  Hook(const Hook&) = delete;
  Hook& operator=(const Hook&) = delete;
};

class Capture {
 public:
  Capture(DWORD recorder_process, bool high_level);
  ~Capture();
  Capture(const Capture&) = delete;
  Capture& operator=(const Capture&) = delete;

  bool started() const { return m_window != nullptr; }
  // The oldest record, or an empty text when none is queued.
  std::string pop();

  void key(const KBDLLHOOKSTRUCT& event);
  void mouse(WPARAM message, const MSLLHOOKSTRUCT& event);
  void command(UINT message, WPARAM wparam, LPARAM lparam);

 private:
  void run(HANDLE ready);
  void push(std::string record, bool move = false);
  uint32_t time_since_last(DWORD event_time);

  DWORD m_recorder_process;
  bool m_high_level;
  std::thread m_thread;
  HWND m_window = nullptr;
  std::mutex m_lock;
  std::deque<std::string> m_queue;
  // Touched on the capture thread only.
  uint32_t m_last_time = 0;
  bool m_left_pending = false;  // a left press that may start a double click
  uint32_t m_left_time = 0;
  POINT m_left_at{};
};

Capture* g_capture = nullptr;  // the running capture, for the hook procedures

LRESULT CALLBACK keyboard_hook(int code, WPARAM wparam, LPARAM lparam) {
  if (code == HC_ACTION && g_capture) g_capture->key(*reinterpret_cast<const KBDLLHOOKSTRUCT*>(lparam));
  return CallNextHookEx(nullptr, code, wparam, lparam);
}

LRESULT CALLBACK mouse_hook(int code, WPARAM wparam, LPARAM lparam) {
  if (code == HC_ACTION && g_capture) g_capture->mouse(wparam, *reinterpret_cast<const MSLLHOOKSTRUCT*>(lparam));
  return CallNextHookEx(nullptr, code, wparam, lparam);
}

LRESULT CALLBACK capture_window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if ((message == k_msg_command || message == k_msg_system_command) && g_capture) {
    g_capture->command(message, wparam, lparam);
    return 0;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

Capture::Capture(DWORD recorder_process, bool high_level)
    : m_recorder_process(recorder_process), m_high_level(high_level) {
  HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  m_thread = std::thread([this, ready] { run(ready); });
  WaitForSingleObject(ready, INFINITE);
  CloseHandle(ready);
}

Capture::~Capture() {
  if (m_window) PostMessageW(m_window, WM_CLOSE, 0, 0);
  if (m_thread.joinable()) m_thread.join();
}

// The capture thread: its window, the hooks, and the message loop through
// which the system calls the low-level hooks.
void Capture::run(HANDLE ready) {
  static const wchar_t k_class[] = L"VeskRecorderCapture";
  WNDCLASSW klass{};
  klass.lpfnWndProc = capture_window_proc;
  klass.hInstance = g_instance;
  klass.lpszClassName = k_class;
  RegisterClassW(&klass);
  HWND window = CreateWindowExW(0, k_class, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, g_instance, nullptr);
  if (!window) {
    SetEvent(ready);
    return;
  }
  m_last_time = GetTickCount();
  g_capture = this;
  {
    Hook keyboard(WH_KEYBOARD_LL, keyboard_hook), mouse(WH_MOUSE_LL, mouse_hook);
    std::unique_ptr<Hook> get_message, call_window;
    if (m_high_level) {
      shared_state().recorder_process = m_recorder_process;
      shared_state().command_window = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(window));
      get_message = std::make_unique<Hook>(WH_GETMESSAGE, get_message_hook);
      call_window = std::make_unique<Hook>(WH_CALLWNDPROC, call_window_hook);
    }
    m_window = window;
    SetEvent(ready);
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
      if (msg.message == WM_CLOSE && msg.hwnd == window) break;
      DispatchMessageW(&msg);
    }
    if (m_high_level) shared_state().command_window = 0;
  }
  g_capture = nullptr;
  DestroyWindow(window);
}

void Capture::push(std::string record, bool move) {
  std::lock_guard guard(m_lock);
  if (move && m_queue.size() >= k_move_limit) return;
  m_queue.push_back(std::move(record));
}

std::string Capture::pop() {
  std::lock_guard guard(m_lock);
  if (m_queue.empty()) return {};
  std::string record = std::move(m_queue.front());
  m_queue.pop_front();
  return record;
}

// Events carry the system's tick at which they happened; one without
// (some injected input) is taken as happening now.
uint32_t Capture::time_since_last(DWORD event_time) {
  uint32_t now = event_time ? event_time : GetTickCount();
  uint32_t gap = elapsed(m_last_time, now);
  if (gap > 0) m_last_time = now;
  return gap;
}

void Capture::key(const KBDLLHOOKSTRUCT& event) {
  if (event.dwExtraInfo == k_vesk_input_tag) return;
  uint32_t flags = key_flags(event.scanCode, event.flags & LLKHF_EXTENDED, event.flags & LLKHF_ALTDOWN,
                             event.flags & LLKHF_UP);
  // The window that will take the key: the focus of the foreground
  // window's thread, asked before the key reaches it.
  GUITHREADINFO thread{};
  thread.cbSize = sizeof thread;
  HWND front = GetForegroundWindow();
  HWND focus = front && GetGUIThreadInfo(GetWindowThreadProcessId(front, nullptr), &thread) ? thread.hwndFocus : nullptr;
  push(key_record(event.vkCode, flags, time_since_last(event.time), reinterpret_cast<uintptr_t>(focus)));
}

void Capture::mouse(WPARAM message, const MSLLHOOKSTRUCT& event) {
  if (event.dwExtraInfo == k_vesk_input_tag) return;
  int kind = static_cast<int>(message);
  switch (kind) {
    case k_mouse_move:
    case k_left_down:
    case k_left_up:
    case k_right_down:
    case k_right_up:
    case k_middle_down:
    case k_middle_up: break;
    default: return;  // the wheel and the extra buttons are not recorded
  }
  uint32_t time = time_since_last(event.time);
  // The high level tells a double click from two clicks as the window
  // under the pointer would: the second press within the system's time
  // and box.
  if (m_high_level && kind == k_left_down) {
    uint32_t now = m_last_time;
    bool twice = m_left_pending &&
                 is_double_click(event.pt.x, event.pt.y, m_left_at.x, m_left_at.y, elapsed(m_left_time, now),
                                 GetDoubleClickTime(), GetSystemMetrics(SM_CXDOUBLECLK),
                                 GetSystemMetrics(SM_CYDOUBLECLK));
    m_left_pending = !twice;
    m_left_time = now;
    m_left_at = event.pt;
    if (twice) kind = k_left_double;
  }
  push(mouse_record(static_cast<uint32_t>(kind), event.pt.x, event.pt.y, time), kind == k_mouse_move);
}

void Capture::command(UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == k_msg_command)
    push(command_record(static_cast<uint32_t>(wparam)));
  else
    push(system_command_record(static_cast<uint32_t>(wparam), static_cast<uint64_t>(static_cast<uintptr_t>(lparam))));
}

// The capture of this process; the entries are called from the host's
// main thread only. Never destroyed at unloading: a thread cannot be
// joined under the loader's lock, and the process ends it anyway.
Capture* g_running = nullptr;
std::string g_record;  // what Read_Rec returned last

void stop_running() {
  delete g_running;
  g_running = nullptr;
}

}  // namespace
}  // namespace vesk::recvsk

using namespace vesk::recvsk;

// Begins capturing for the launcher [launcher]; [high_level] adds the
// command records and double clicks. True when the hooks are in place.
extern "C" BOOL WINAPI Start_Rec(HWND launcher, BOOL high_level) {
  stop_running();
  DWORD process = GetCurrentProcessId();
  if (launcher) GetWindowThreadProcessId(launcher, &process);
  g_running = new Capture(process, high_level != FALSE);
  if (!g_running->started()) stop_running();
  return g_running != nullptr;
}

// The oldest queued record, or an empty text when none is queued. The
// text stays valid until the next call.
extern "C" const char* WINAPI Read_Rec(HWND) {
  g_record = g_running ? g_running->pop() : std::string();
  return g_record.c_str();
}

extern "C" void WINAPI Stop_Rec(HWND) { stop_running(); }

// Names [window] as the receiver of the command records of the hooks in
// other programs (the capture thread sets its own at the start).
extern "C" void WINAPI Set_CmdHnd(HWND window) {
  shared_state().command_window = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(window));
}

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) {
    vesk::recvsk::g_instance = instance;
    DisableThreadLibraryCalls(instance);
  }
  return TRUE;
}

// EXEC, DOSCMD, POWERSHELL, KINDOFOS, CPUUSERATE and POFF: starting
// programs and command lines, what the system is, how busy it is, and its
// power. The command lines
// and the decoding of captured output follow builtins/core/shell_rules.h.
#include <windows.h>

#include <pdh.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>
#include <optional>
#include <string>

#include "builtins/core/builtin_context.h"
#include "builtins/core/shell_rules.h"
#include "builtins/gui/shell_functions.h"
#include "builtins/gui/window_search.h"
#include "builtins/gui/window_table.h"
#include "engine/runtime/waiting.h"
#include "platform/platform.h"
#include "platform/win32/system_library.h"
#include "platform/win32/unique_handle.h"
#include "support/text.h"

namespace vesk {
namespace {

wchar_t* wide(std::u16string& text) { return reinterpret_cast<wchar_t*>(text.data()); }


// A started process with both of its handles owned.
struct Process {
  platform::UniqueHandle process;
  platform::UniqueHandle thread;
  DWORD id = 0;

  bool start(std::u16string command, DWORD flags, STARTUPINFOW& startup, const wchar_t* folder = nullptr,
             bool inherit = false) {
    PROCESS_INFORMATION info{};
    if (!CreateProcessW(nullptr, wide(command), nullptr, nullptr, inherit, flags, nullptr, folder, &startup, &info))
      return false;
    *process.out() = info.hProcess;
    *thread.out() = info.hThread;
    id = info.dwProcessId;
    return true;
  }
  bool ended() const { return WaitForSingleObject(process.get(), 0) != WAIT_TIMEOUT; }
  int32_t exit_code() const {
    DWORD code = 0;
    GetExitCodeProcess(process.get(), &code);
    return static_cast<int32_t>(code);
  }
};

void sleep_and_pump(Interpreter& interpreter, unsigned ms, int rounds) {
  Sleep(ms);
  short_pump(interpreter, rounds);
}

// Sleeps about [ms] in steps of 20 ms with the queue serviced; false when
// the run was asked to stop meanwhile.
bool pumped_sleep(Interpreter& interpreter, unsigned ms) {
  for (unsigned slept = 0; slept < ms; slept += 20) {
    if (interpreter.stop_requested()) return false;
    sleep_and_pump(interpreter, 20, 1);
  }
  return !interpreter.stop_requested();
}

// Waits until [process] is ready for input, at most [limit_ms] (INFINITE:
// no limit), in steps of 20 ms with the queue serviced. A program without
// windows (a console program) answers at once; a stop request and the end
// of the process end the wait too.
void wait_ready(Interpreter& interpreter, const Process& process, DWORD limit_ms) {
  const uint64_t start = platform::milliseconds_now();
  while (WaitForInputIdle(process.process.get(), 20) == WAIT_TIMEOUT) {
    if (interpreter.stop_requested() || process.ended()) return;
    if (limit_ms != INFINITE && platform::milliseconds_now() - start >= limit_ms) return;
    short_pump(interpreter, 1);
  }
}

// Waits for the end of [process] in steps of 20 ms, sleeping 10 ms and
// servicing the queue between them; false when a stop request ended it.
bool wait_end(Interpreter& interpreter, const Process& process) {
  while (WaitForSingleObject(process.process.get(), 20) == WAIT_TIMEOUT) {
    if (interpreter.stop_requested()) return false;
    sleep_and_pump(interpreter, 10, 10);
  }
  return true;
}

// --- EXEC ---

// The visible window of the new process: up to 51 tries, 20 ms apart.
HWND process_window(Interpreter& interpreter, DWORD process) {
  for (int tries = 0; tries < 51 && !interpreter.stop_requested(); ++tries) {
    HWND window = gui::find_top_window(interpreter, u"", u"", process);
    if (window && IsWindowVisible(window)) return window;
    sleep_and_pump(interpreter, 20, 10);
  }
  return nullptr;
}

// The foreground window that an explorer, control panel or help start
// opens: up to 11 looks, 500 ms apart.
HWND kind_window(Interpreter& interpreter, shell::ExecKind kind) {
  for (int tries = 0; tries < 11; ++tries) {
    if (!pumped_sleep(interpreter, 500)) return nullptr;
    HWND window = GetForegroundWindow();
    wchar_t klass[256] = {};
    if (!window || !GetClassNameW(window, klass, 256)) continue;
    if (!shell::is_kind_window(kind, ascii_upper(reinterpret_cast<const char16_t*>(klass)))) continue;
    if (kind == shell::ExecKind::ControlPanel) sleep_and_pump(interpreter, 20, 20);
    return window;
  }
  return nullptr;
}

}  // namespace

// EXEC(command, wait, x, y, width, height): with [wait] the program's exit
// code, otherwise the ID of its window (-1 when none showed).
Value builtin_exec(BuiltinContext& ctx) {
  Interpreter& interpreter = ctx.interpreter;
  std::u16string command(ctx.text(0));
  if (command.empty()) return Value::i4(-1);
  const bool wait = ctx.integer(1) != 0;
  const int32_t x = static_cast<int32_t>(ctx.integer(2, -1)), y = static_cast<int32_t>(ctx.integer(3, -1));
  const int32_t width = static_cast<int32_t>(ctx.integer(4, -1)), height = static_cast<int32_t>(ctx.integer(5, -1));
  const bool move = x != -1 || y != -1;
  const bool size = width > 0 && height > 0;

  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = SW_SHOWDEFAULT;
  if (move) {
    startup.dwFlags |= STARTF_USEPOSITION;
    startup.dwX = static_cast<DWORD>(x);
    startup.dwY = static_cast<DWORD>(y);
  }
  if (size) {
    startup.dwFlags |= STARTF_USESIZE;
    startup.dwXSize = static_cast<DWORD>(width);
    startup.dwYSize = static_cast<DWORD>(height);
  }
  std::u16string folder = shell::program_folder(command);
  const bool in_folder = !folder.empty() && platform::directory_exists(folder);

  Process process;
  if (!process.start(command, CREATE_DEFAULT_ERROR_MODE, startup, in_folder ? wide(folder) : nullptr))
    return Value::i4(-1);

  int32_t result = -1;
  if (wait) {
    wait_ready(interpreter, process, INFINITE);
    wait_end(interpreter, process);
    result = process.exit_code();
  } else {
    const shell::ExecKind kind = shell::exec_kind(command);
    const bool quick = kind == shell::ExecKind::ControlPanel || kind == shell::ExecKind::Help;
    wait_ready(interpreter, process, quick ? 500 : 20000);
    HWND window = kind == shell::ExecKind::Program ? process_window(interpreter, process.id)
                                                   : kind_window(interpreter, kind);
    if (window && (move || size))
      SetWindowPos(window, HWND_TOP, x, y, width, height, (move ? 0 : SWP_NOMOVE) | (size ? 0 : SWP_NOSIZE));
    result = gui::window_state(interpreter).id_of(window);
  }
  gui::window_state(interpreter).input_action_pending = true;
  pumped_sleep(interpreter, 400);
  return Value::i4(result);
}

namespace {

// --- DOSCMD and POWERSHELL: the captured output ---

// The pipe that a child's standard output and error go to, read while the
// child runs: a child that writes more than the pipe holds would otherwise
// wait for ever for a reader, and the parent for its end.
class OutputCapture {
 public:
  // Makes the pipes; false when the system refused.
  bool open() {
    SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
    if (!CreatePipe(m_read.out(), m_write.out(), &inherited, 64 * 1024)) return false;
    if (!CreatePipe(m_input.out(), m_input_writer.out(), &inherited, 0)) return false;
    SetHandleInformation(m_read.get(), HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(m_input_writer.get(), HANDLE_FLAG_INHERIT, 0);
    return true;
  }
  void redirect(STARTUPINFOW& startup) const {
    startup.dwFlags |= STARTF_USESTDHANDLES;
    startup.hStdInput = m_input.get();
    startup.hStdOutput = m_write.get();
    startup.hStdError = m_write.get();
  }
  // After the start: only the child holds the writing end, so the pipe
  // ends with it, and its input is at its end at once.
  void started() {
    m_write.reset();
    m_input.reset();
    m_input_writer.reset();
  }
  // Takes what the pipe holds now, without waiting for more.
  void drain() {
    char buffer[64 * 1024];
    DWORD available = 0;
    while (PeekNamedPipe(m_read.get(), nullptr, 0, nullptr, &available, nullptr) && available > 0) {
      DWORD got = 0;
      if (!ReadFile(m_read.get(), buffer, std::min<DWORD>(available, sizeof buffer), &got, nullptr) || got == 0)
        return;
      m_bytes.append(buffer, got);
    }
  }
  const std::string& bytes() const { return m_bytes; }

 private:
  platform::UniqueHandle m_read, m_write, m_input, m_input_writer;
  std::string m_bytes;
};

// Waits for the end of [process] while taking its output: without limit
// ([limit_ms] INFINITE) or at most [limit_ms]; a stop request ends the wait.
void capture_until_end(Interpreter& interpreter, const Process& process, OutputCapture* capture, DWORD limit_ms) {
  const uint64_t start = platform::milliseconds_now();
  for (;;) {
    if (capture) capture->drain();
    if (WaitForSingleObject(process.process.get(), 10) != WAIT_TIMEOUT) break;
    if (interpreter.stop_requested()) break;
    if (limit_ms != INFINITE && platform::milliseconds_now() - start >= limit_ms) break;
    short_pump(interpreter, 1);
  }
  if (capture) capture->drain();
}

std::u16string decode(UINT code_page, const std::string& bytes) {
  if (bytes.empty()) return {};
  int length = MultiByteToWideChar(code_page, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
  std::u16string text(static_cast<size_t>(length), u'\0');
  MultiByteToWideChar(code_page, 0, bytes.data(), static_cast<int>(bytes.size()),
                      reinterpret_cast<wchar_t*>(text.data()), length);
  return text;
}

}  // namespace

// DOSCMD(command text, wait, show, options): the command's output, or with
// option 2 its exit code. Output is captured when neither a wait time nor
// a shown window is asked for.
//
// The command interpreter writes its output in the console's OEM code page
// when it has a console, and in the ANSI code page when it has none. The
// child gets a console of its own (hidden unless shown), as it does on
// Windows when a GUI program starts it, so the output is always OEM text
// (Unicode with option 1) however VESK itself was started.
Value builtin_doscmd(BuiltinContext& ctx) {
  Interpreter& interpreter = ctx.interpreter;
  const int64_t wait_ms = ctx.integer(1);
  const bool show = ctx.integer(2) != 0;
  const int64_t options = ctx.integer(3);
  const bool unicode = (options & 1) != 0;
  const bool capture = wait_ms == 0 && !show;

  OutputCapture output;
  if (capture && !output.open()) return Value::string(u"");
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = show ? SW_SHOWNORMAL : SW_HIDE;
  if (capture) output.redirect(startup);
  Process process;
  const DWORD flags = show ? CREATE_NEW_CONSOLE : CREATE_NO_WINDOW;
  if (!process.start(shell::doscmd_command_line(ctx.text(0), unicode), flags, startup, nullptr, capture))
    return Value::string(u"");
  output.started();

  const DWORD limit = wait_ms == 0 ? INFINITE : static_cast<DWORD>(std::clamp<int64_t>(wait_ms, 0, INFINITE - 1));
  capture_until_end(interpreter, process, capture ? &output : nullptr, limit);
  if (!capture) return Value::string(u"");
  if (options & 2) return Value::i4(process.exit_code());
  std::u16string text = unicode ? shell::utf16_output(output.bytes()) : decode(GetOEMCP(), output.bytes());
  return Value::string(shell::without_nuls(std::move(text)));
}

// POWERSHELL(command, do not wait, window, options): the command's output,
// captured when it is waited for and its window hidden.
Value builtin_powershell(BuiltinContext& ctx) {
  Interpreter& interpreter = ctx.interpreter;
  const bool no_wait = ctx.integer(1) != 0;
  const int64_t window = ctx.integer(2);
  const int64_t options = ctx.integer(3);
  const bool capture = !no_wait && window == 0;

  std::u16string command(ctx.text(0));
  if (!(options & 2) && command.find(u'"') != std::u16string::npos) command = shell::escape_quotes(command);
  const bool utf8_setting = capture && !(options & 1);

  OutputCapture output;
  if (capture && !output.open()) return Value::string(u"");
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = window == 0 && !no_wait ? SW_HIDE : window == 2 ? SW_SHOWMINIMIZED : SW_SHOWNORMAL;
  if (capture) output.redirect(startup);
  Process process;
  const DWORD flags = startup.wShowWindow == SW_HIDE ? CREATE_NO_WINDOW : CREATE_NEW_CONSOLE;
  if (!process.start(shell::powershell_command_line(command, utf8_setting), flags, startup, nullptr, capture))
    return Value::string(u"");
  output.started();

  wait_ready(interpreter, process, INFINITE);
  if (!no_wait) capture_until_end(interpreter, process, capture ? &output : nullptr, INFINITE);
  if (!capture) return Value::string(u"");
  return Value::string(shell::powershell_output(output.bytes(), decode(CP_ACP, output.bytes())));
}

namespace {

// --- KINDOFOS ---

// The version record of the running system. RtlGetVersion tells the truth;
// the documented call answers 6.2 for every later system to a program that
// does not declare them in a manifest.
OSVERSIONINFOEXW system_version() {
  OSVERSIONINFOEXW version{};
  version.dwOSVersionInfoSize = sizeof version;
  using RtlGetVersion = LONG(WINAPI*)(OSVERSIONINFOEXW*);
  if (HMODULE ntdll = GetModuleHandleW(L"ntdll.dll"))
    if (auto get = reinterpret_cast<RtlGetVersion>(reinterpret_cast<void*>(GetProcAddress(ntdll, "RtlGetVersion"))))
      if (get(&version) == 0) return version;
  GetVersionExW(reinterpret_cast<OSVERSIONINFOW*>(&version));
  return version;
}

bool system_is_64_bit() {
  if constexpr (sizeof(void*) == 8) return true;
  BOOL wow64 = FALSE;
  return IsWow64Process(GetCurrentProcess(), &wow64) && wow64;
}

}  // namespace

// KINDOFOS(kind): 0 the version code, OS_WIN64, OS_MAJOR, OS_MINOR,
// OS_BUILDNUMBER, OS_PLATFORM; 0 for any other kind.
Value builtin_kindofos(BuiltinContext& ctx) {
  const OSVERSIONINFOEXW version = system_version();
  const int32_t major = static_cast<int32_t>(version.dwMajorVersion);
  const int32_t minor = static_cast<int32_t>(version.dwMinorVersion);
  switch (ctx.integer(0)) {
    case 0: return Value::i4(shell::version_code(major, minor, version.wProductType != VER_NT_WORKSTATION));
    case 1: return ctx.boolean(system_is_64_bit());
    case 2: return Value::i4(major);
    case 3: return Value::i4(minor);
    case 4: return Value::i4(static_cast<int32_t>(version.dwBuildNumber));
    case 5: return Value::i4(static_cast<int32_t>(version.dwPlatformId));
    default: return Value::i4(0);
  }
}

namespace {

// --- CPUUSERATE ---

// The performance-counter functions, taken from the system's library (not
// imported); all null when it lacks one.
struct CounterFunctions {
  template <typename F>
  static F find(const char* name) {
    return platform::system_function_as<F>(L"pdh.dll", name);
  }
  decltype(&PdhOpenQueryW) open = find<decltype(&PdhOpenQueryW)>("PdhOpenQueryW");
  decltype(&PdhAddEnglishCounterW) add = find<decltype(&PdhAddEnglishCounterW)>("PdhAddEnglishCounterW");
  decltype(&PdhCollectQueryData) collect = find<decltype(&PdhCollectQueryData)>("PdhCollectQueryData");
  decltype(&PdhGetFormattedCounterValue) value =
      find<decltype(&PdhGetFormattedCounterValue)>("PdhGetFormattedCounterValue");
  decltype(&PdhCloseQuery) close = find<decltype(&PdhCloseQuery)>("PdhCloseQuery");
  bool present() const { return open && add && collect && value && close; }
};

const CounterFunctions& counter() {
  static const CounterFunctions functions;
  return functions;
}

// The processor load of a run: the performance counter, and the system's
// busy and idle times beside it for a system whose counter reads nothing.
// A timer of the GUI thread refreshes it every second while the run goes
// on; the end of the run closes the query.
class ProcessorLoad {
 public:
  ProcessorLoad() = default;
  ProcessorLoad(const ProcessorLoad&) = delete;
  ProcessorLoad& operator=(const ProcessorLoad&) = delete;
  ~ProcessorLoad() { close(); }

  // The latest load in percent, -1 when neither source can be read. The
  // first call opens the sources and measures 600 ms.
  int32_t read(Interpreter& interpreter) {
    bool first = false;
    {
      std::lock_guard guard(m_lock);
      if (!m_open) open(), first = true;
    }
    if (first) {
      pumped_sleep(interpreter, 600);
      std::lock_guard guard(m_lock);
      refresh();
    }
    if (first) interpreter.on_main_thread([this] { start_timer(); });
    return m_percent;
  }

  void end_of_run() {
    std::lock_guard guard(m_lock);
    close();
  }

 private:
  struct Times {
    uint64_t idle = 0, total = 0;
  };

  static uint64_t ticks(const FILETIME& time) {
    return (static_cast<uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
  }
  static std::optional<Times> system_times() {
    FILETIME idle, kernel, user;
    if (!GetSystemTimes(&idle, &kernel, &user)) return std::nullopt;
    return Times{ticks(idle), ticks(kernel) + ticks(user)};  // kernel time includes idle time
  }

  void open() {
    m_open = true;
    if (counter().present() && counter().open(nullptr, 0, &m_query) == ERROR_SUCCESS &&
        counter().add(m_query, L"\\Processor(_Total)\\% Processor Time", 0, &m_counter) == ERROR_SUCCESS)
      counter().collect(m_query);
    else
      close_query();
    m_times = system_times();
  }

  // Collects both sources over the time since the last collection. A
  // counter that rounds to 0 counts as reading nothing (Wine's answers a
  // tiny denormal whatever the load): the busy and idle times decide then,
  // and on an idle system they say 0 as well.
  void refresh() {
    std::optional<double> load;
    if (m_query && counter().collect(m_query) == ERROR_SUCCESS) {
      PDH_FMT_COUNTERVALUE value{};
      if (counter().value(m_counter, PDH_FMT_DOUBLE, nullptr, &value) == ERROR_SUCCESS &&
          value.CStatus == ERROR_SUCCESS && value.doubleValue >= 0.5)
        load = value.doubleValue;
    }
    std::optional<Times> now = system_times();
    if (!load && now && m_times && now->total > m_times->total) {
      const uint64_t total = now->total - m_times->total;
      const uint64_t idle = std::min(now->idle - m_times->idle, total);
      load = 100.0 * static_cast<double>(total - idle) / static_cast<double>(total);
    }
    m_times = now;
    if (load)
      m_percent = static_cast<int32_t>(std::lround(*load));
    else if (!m_query && !now)
      m_percent = -1;
  }

  void start_timer() {
    std::lock_guard guard(m_lock);
    if (!m_open || m_timer) return;
    s_timed = this;
    m_timer = SetTimer(nullptr, 0, 1000, on_timer);
  }

  static void CALLBACK on_timer(HWND, UINT, UINT_PTR, DWORD) {
    if (!s_timed) return;
    std::lock_guard guard(s_timed->m_lock);
    s_timed->refresh();
  }

  void close_query() {
    if (m_query) counter().close(m_query);
    m_query = nullptr;
    m_counter = nullptr;
  }
  void close() {
    if (m_timer) KillTimer(nullptr, m_timer);
    m_timer = 0;
    if (s_timed == this) s_timed = nullptr;
    close_query();
    m_open = false;
    m_percent = -1;
  }

  static inline ProcessorLoad* s_timed = nullptr;  // the one interpreter's, on the GUI thread
  std::mutex m_lock;  // script threads read while the GUI thread's timer refreshes
  bool m_open = false;
  PDH_HQUERY m_query = nullptr;
  PDH_HCOUNTER m_counter = nullptr;
  std::optional<Times> m_times;
  UINT_PTR m_timer = 0;
  std::atomic<int32_t> m_percent{-1};
};

// What the family keeps for a run: the processor load, and the restart
// that POFF asked the host for, which outlives the run's end (the host
// takes it after the cleanup).
class ShellState : public BuiltinState {
 public:
  ProcessorLoad load;
  std::atomic<int> restart{-1};  // -1 none, else POFF's option

  void end_of_run() override { load.end_of_run(); }
};

ShellState& shell_state(Interpreter& interpreter) {
  return interpreter.builtin_state<ShellState>(BuiltinStateSlot::Shell);
}

// --- POFF ---

// Lets the process shut the system down; false when the system refused.
bool enable_shutdown_privilege() {
  platform::UniqueHandle token;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, token.out())) return false;
  TOKEN_PRIVILEGES privileges{};
  privileges.PrivilegeCount = 1;
  privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
  if (!LookupPrivilegeValueW(nullptr, L"SeShutdownPrivilege", &privileges.Privileges[0].Luid)) return false;
  return AdjustTokenPrivileges(token.get(), FALSE, &privileges, 0, nullptr, nullptr) &&
         GetLastError() == ERROR_SUCCESS;
}

// Sleep ([hibernate] false) or hibernation through the system's power
// library, loaded only for it.
void suspend(bool hibernate, bool force) {
  using SetSuspendState = BOOLEAN(WINAPI*)(BOOLEAN, BOOLEAN, BOOLEAN);
  if (auto set = platform::system_function_as<SetSuspendState>(L"powrprof.dll", "SetSuspendState"))
    set(hibernate, force, FALSE);
}

// Tells every top-level window to run a system command. Posted, not sent:
// one window that does not answer must not hold the script.
void broadcast_system_command(WPARAM command, LPARAM argument) {
  PostMessageW(HWND_BROADCAST, WM_SYSCOMMAND, command, argument);
}

enum PowerAction : int64_t {
  k_force = 8, k_power_off = 16, k_shut_down = 32, k_reboot = 64, k_log_off = 128, k_suspend = 256,
  k_hibernate = 512, k_monitor_low = 1024, k_monitor_off = 2048, k_monitor_on = 4096, k_screen_saver = 8192,
  k_run_again = 16384,
};

}  // namespace

std::optional<bool> gui::take_restart_request(Interpreter& interpreter) {
  int option = shell_state(interpreter).restart.exchange(-1);
  if (option < 0) return std::nullopt;
  return option != 0;
}

// CPUUSERATE(): the processor load in percent, -1 when it cannot be read.
Value builtin_cpuuserate(BuiltinContext& ctx) {
  return Value::i4(shell_state(ctx.interpreter).load.read(ctx.interpreter));
}

// POFF(mask, option): the first of the system's power and display actions
// that the mask holds; or, with P_VESK_REEXEC, the run stops and the host
// starts the script again (option 1: in a fresh process of the program).
// The system exits (power off, shut down, reboot, log off) stop the run
// before they are asked for; a mask of 0 powers off.
Value builtin_poff(BuiltinContext& ctx) {
  Interpreter& interpreter = ctx.interpreter;
  int64_t mask = ctx.integer(0);
  const bool force = (mask & k_force) != 0;
  enable_shutdown_privilege();
  if (mask & (k_suspend | k_hibernate)) {
    short_pump(interpreter, 50);
    suspend((mask & k_suspend) == 0, force);
    return Value::empty();
  }
  if (mask & (k_monitor_low | k_monitor_off | k_monitor_on)) {
    const LPARAM state = mask & k_monitor_low ? 1 : mask & k_monitor_off ? 2 : -1;
    if (state == -1) SetThreadExecutionState(ES_DISPLAY_REQUIRED);
    broadcast_system_command(SC_MONITORPOWER, state);
    return Value::empty();
  }
  if (mask & k_screen_saver) {
    broadcast_system_command(SC_SCREENSAVE, 0);
    return Value::empty();
  }
  if (mask & k_run_again) {
    shell_state(interpreter).restart = ctx.integer(1) != 0 ? 1 : 0;
    interpreter.request_stop();
  }
  if (mask == 0) mask = k_power_off;
  UINT flags = force ? EWX_FORCE : 0;
  bool exit = false;
  for (auto [action, flag] : {std::pair{k_power_off, EWX_POWEROFF}, {k_shut_down, EWX_SHUTDOWN},
                              {k_reboot, EWX_REBOOT}, {k_log_off, EWX_LOGOFF}})
    if (mask & action) flags |= flag, exit = true;
  if (exit) {
    interpreter.request_stop();
    ExitWindowsEx(flags, SHTDN_REASON_MAJOR_OTHER | SHTDN_REASON_FLAG_PLANNED);
  }
  return Value::empty();
}

}  // namespace vesk

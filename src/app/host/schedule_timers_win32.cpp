// The schedule timers on Windows.
#ifdef _WIN32
#include "app/host/schedule_timers_win32.h"

#include <exception>

#include "app/dialogs/dialog_windows.h"
#include "app/schedule/schedule_checks.h"
#include "platform/platform.h"
#include "platform/text_file.h"
#include "support/messages.h"
#include "support/utf.h"

namespace vesk::host {
namespace {

constexpr wchar_t k_timer_class[] = L"VeskScheduleTimers";
constexpr char16_t k_resume_section[] = u"EXTR_SECTION";
constexpr UINT_PTR k_timer_min = 1;
// How far ahead the wake timer looks for the next due minute.
constexpr int64_t k_wake_horizon_minutes = 1440;
// After the wake-up step the computer is given this long to come round
// before the slot starts.
constexpr DWORD k_wake_pause_ms = 1800;

std::u16string text_of(HWND window, bool klass) {
  wchar_t text[512] = {};
  int length = klass ? GetClassNameW(window, text, 512) : GetWindowTextW(window, text, 512);
  return std::u16string(reinterpret_cast<const char16_t*>(text), static_cast<size_t>(std::max(length, 0)));
}

BOOL CALLBACK collect_window(HWND window, LPARAM data) {
  if (!IsWindowVisible(window)) return TRUE;
  auto* windows = reinterpret_cast<std::vector<schedule::TopWindow>*>(data);
  windows->push_back({static_cast<uint64_t>(reinterpret_cast<uintptr_t>(window)), text_of(window, false),
                      text_of(window, true)});
  return TRUE;
}

// Waits [ms] while window messages keep flowing.
void pumped_pause(DWORD ms) {
  DWORD start = GetTickCount();
  for (DWORD passed = 0; passed < ms; passed = GetTickCount() - start) {
    MsgWaitForMultipleObjects(0, nullptr, FALSE, ms - passed, QS_ALLINPUT);
    platform::pump_messages();
  }
}

// Whether this thread shows a popup menu: a due slot closes it first.
bool menu_open() {
  GUITHREADINFO info{};
  info.cbSize = sizeof info;
  return GetGUIThreadInfo(GetCurrentThreadId(), &info) && (info.flags & GUI_INMENUMODE);
}

}  // namespace

schedule::ClockTime local_clock_time() {
  SYSTEMTIME now{};
  GetLocalTime(&now);
  return schedule::clock_time(now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute);
}

std::vector<schedule::TopWindow> top_windows() {
  std::vector<schedule::TopWindow> windows;
  EnumWindows(collect_window, reinterpret_cast<LPARAM>(&windows));
  return windows;
}

ScheduleTimers::ScheduleTimers(SettingsFile& settings, ScheduleHost host)
    : m_settings(settings), m_host(std::move(host)), m_clock(local_clock_time) {}

ScheduleTimers::~ScheduleTimers() {
  if (m_window) DestroyWindow(m_window);
}

void ScheduleTimers::load() { m_table = schedule::load_schedule_table(m_settings); }

void ScheduleTimers::start(bool resumed) {
  m_resumed = resumed;
  if (m_window) return;
  take_restart_data();
  dialogs::register_window_class(k_timer_class, window_proc);
  m_window = CreateWindowExW(0, k_timer_class, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, GetModuleHandleW(nullptr),
                             nullptr);
  if (!m_window) return;
  SetWindowLongPtrW(m_window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  SetTimer(m_window, k_timer_min, 1000, nullptr);
}

LRESULT CALLBACK ScheduleTimers::window_proc(HWND window, UINT msg, WPARAM wparam, LPARAM lparam) {
  auto* self = reinterpret_cast<ScheduleTimers*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (msg == WM_TIMER && wparam == k_timer_min && self) {
    self->minute_tick();
    return 0;
  }
  return DefWindowProcW(window, msg, wparam, lparam);
}

void ScheduleTimers::minute_tick() {
  try {
    minute_tick_steps();
  } catch (const std::exception& e) {
    report_once(message(MessageId::ScheduleTimerFailed, u16(e.what())));
  }
}

// A due slot runs inside this tick; the ticks that arrive meanwhile find
// the host busy and only queue.
void ScheduleTimers::minute_tick_steps() {
  int width = GetSystemMetrics(SM_CXVIRTUALSCREEN);
  if (width != m_desktop_width && !m_host.busy()) {
    if (m_desktop_width != 0 && m_host.desktop_changed) m_host.desktop_changed();
    m_desktop_width = width;
  }
  if (!m_scheduler.queue().empty()) {
    if (menu_open()) {
      // The slot starts on the next tick, once the menu has closed.
      EndMenu();
    } else if (std::optional<int> slot = m_scheduler.take(m_table, 0, m_host.busy())) {
      run_slot(*slot);
    }
  }
  if (!m_scheduler.first_tick_done()) m_scheduler.first_tick(m_table, m_resumed, top_windows());
  schedule::ClockTime now = m_clock();
  schedule::MinuteStep step = m_scheduler.minute_step(m_table, now);
  for (const std::u16string& text : step.reports) report_once(text);
  if (!step.used_one_shots.empty()) schedule::save_used_rules(m_settings, m_table, step.used_one_shots);
  if (m_table.wake_up && step.queued) wake_up();
  if (m_table.wake_up && !(m_armed_at && schedule::same_minute(*m_armed_at, now))) {
    m_armed_at = now;
    arm_wake_timer(now);
  }
}

void ScheduleTimers::window_tick() {
  if (!m_window || !m_scheduler.first_tick_done() || !m_scheduler.queue().empty() || m_host.running()) return;
  // The desktop's windows are listed twice a second only when a rule looks
  // for one; without, an empty list lets go of any records left.
  std::vector<schedule::TopWindow> windows;
  if (m_table.has_window_rules()) windows = top_windows();
  for (const schedule::WindowTrigger& trigger : m_scheduler.window_step(m_table, windows)) run_slot(trigger.slot);
}

void ScheduleTimers::run_slot(int number) {
  const schedule::ScheduleSlot* slot = m_table.slot(number);
  if (!slot || slot->command.empty()) return;
  if (m_table.sound) MessageBeep(MB_OK);
  // Copied: the run may reload the table.
  std::u16string command = slot->command;
  m_host.run_slot(command, slot->separate_process);
}

void ScheduleTimers::report_once(const std::u16string& text) {
  if (m_reported.insert(text).second) m_host.report(text);
}

// The display and the system are asked to stay awake while the slot runs.
void ScheduleTimers::wake_up() {
  SetThreadExecutionState(ES_SYSTEM_REQUIRED | ES_DISPLAY_REQUIRED);
  pumped_pause(k_wake_pause_ms);
}

// A waitable timer that may resume the computer from a sleep state at the
// next minute a slot is due; set again every minute, so that a changed
// table or a fired slot moves it on.
void ScheduleTimers::arm_wake_timer(const schedule::ClockTime& now) {
  std::optional<schedule::ClockTime> next = schedule::next_due(m_table, now, k_wake_horizon_minutes);
  if (!next) return;
  if (!m_wake_timer.valid()) *m_wake_timer.out() = CreateWaitableTimerW(nullptr, FALSE, nullptr);
  if (!m_wake_timer.valid()) return;
  SYSTEMTIME local{static_cast<WORD>(next->year), static_cast<WORD>(next->month), static_cast<WORD>(next->weekday),
                   static_cast<WORD>(next->day), static_cast<WORD>(next->hour), static_cast<WORD>(next->minute), 0, 0};
  FILETIME local_file{}, utc{};
  if (!SystemTimeToFileTime(&local, &local_file) || !LocalFileTimeToFileTime(&local_file, &utc)) return;
  LARGE_INTEGER due;
  due.LowPart = utc.dwLowDateTime;
  due.HighPart = static_cast<LONG>(utc.dwHighDateTime);
  SetWaitableTimer(m_wake_timer.get(), &due, 0, nullptr, nullptr, TRUE);
}

std::u16string ScheduleTimers::records_file() const {
  std::u16string settings = m_settings.path();
  size_t cut = settings.find_last_of(u"\\/");
  return (cut == std::u16string::npos ? std::u16string() : settings.substr(0, cut + 1)) + u"SV_WIN_ARI.TMP";
}

void ScheduleTimers::save_for_restart() {
  std::u16string queue;
  for (const std::u16string& slot : m_scheduler.queue().to_texts()) queue += (queue.empty() ? u"" : u",") + slot;
  if (!queue.empty()) m_settings.write(k_resume_section, u"COM_RESCJULE", queue);
  std::u16string records;
  for (const std::u16string& record : m_scheduler.windows().to_texts()) records += record + u"\r\n";
  if (!records.empty()) save_text_file(records_file(), records, TextEncoding::Utf16Le);
}

void ScheduleTimers::take_restart_data() {
  std::vector<std::u16string> slots;
  size_t start = 0;
  while (start < m_resumed_queue.size()) {
    size_t comma = std::min(m_resumed_queue.find(u',', start), m_resumed_queue.size());
    slots.push_back(m_resumed_queue.substr(start, comma - start));
    start = comma + 1;
  }
  m_scheduler.queue() = schedule::ScheduleQueue::from_texts(slots, m_table.size());
  std::u16string file = records_file();
  if (!platform::file_exists(file)) return;
  if (std::optional<TextFileLines> lines = load_text_file(file))
    m_scheduler.windows() = schedule::WindowTriggers::from_texts(lines->lines);
  platform::delete_file(file);
}

}  // namespace vesk::host
#endif

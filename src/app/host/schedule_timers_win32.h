// The launcher's schedule timers: TimerMin, every second, starts queued
// slots and once a minute queues the slots whose rules fire; the window
// timer (the bar's 500 ms timer) fires window rules. The rules, the queue
// and the window records are app/schedule's; this owns the timers, the
// system's clock and window list, the beep and the wake timer. Windows
// only.
#pragma once

#include <windows.h>

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/schedule/scheduler.h"
#include "platform/win32/unique_handle.h"

namespace vesk::host {

// What the timers need of the launcher.
struct ScheduleHost {
  // A run or a recording is active, or one of the launcher's dialogs is
  // open: only slots in a separate process may start.
  std::function<bool()> busy;
  // A run is active (window rules wait for its end).
  std::function<bool()> running;
  // Runs [command] as a launch-menu entry started by a schedule.
  std::function<void(const std::u16string& command, bool separate_process)> run_slot;
  // Shows a report ("TimerMin:", "ChkScjl:").
  std::function<void(const std::u16string&)> report;
  // The desktop's width changed while the launcher is idle: the bar is
  // brought back onto a monitor.
  std::function<void()> desktop_changed;
};

class ScheduleTimers {
 public:
  ScheduleTimers(SettingsFile& settings, ScheduleHost host);
  ~ScheduleTimers();
  ScheduleTimers(const ScheduleTimers&) = delete;
  ScheduleTimers& operator=(const ScheduleTimers&) = delete;

  // Reads the table from the settings file (again, after the dialog).
  void load();
  // Starts the minute timer; [resumed]: the launcher resumed a run after
  // a restart, so start-up rules do not fire.
  void start(bool resumed);
  // The window timer's part: fires the window rules of windows that
  // appeared.
  void window_tick();

  // Keeps the queue (as `COM_RESCJULE` of the resume section) and the
  // window records (in "SV_WIN_ARI.TMP" beside the settings file) for the
  // process that a restart starts.
  void save_for_restart();
  // The queue text that the resume section held; start() takes it and the
  // window records' file back (and removes the file).
  void resume_from(std::u16string queue_text) { m_resumed_queue = std::move(queue_text); }

  // Where the time comes from; the system's local time unless replaced.
  void set_clock(std::function<schedule::ClockTime()> clock) { m_clock = std::move(clock); }

 private:
  static LRESULT CALLBACK window_proc(HWND window, UINT msg, WPARAM wparam, LPARAM lparam);
  void minute_tick();
  void minute_tick_steps();
  void run_slot(int number);
  void report_once(const std::u16string& text);
  void wake_up();
  void arm_wake_timer(const schedule::ClockTime& now);
  std::u16string records_file() const;
  void take_restart_data();

  SettingsFile& m_settings;
  ScheduleHost m_host;
  schedule::ScheduleTable m_table;
  schedule::Scheduler m_scheduler;
  std::function<schedule::ClockTime()> m_clock;
  HWND m_window = nullptr;
  bool m_resumed = false;
  int m_desktop_width = 0;
  std::u16string m_resumed_queue;
  platform::UniqueHandle m_wake_timer;
  std::optional<schedule::ClockTime> m_armed_at;  // the minute the wake timer was last set
  // Reports already shown: a rule that cannot be evaluated says so once,
  // not every minute.
  std::set<std::u16string> m_reported;
};

// The system's local time as a schedule minute.
schedule::ClockTime local_clock_time();

// The visible top-level windows with their titles and classes.
std::vector<schedule::TopWindow> top_windows();

}  // namespace vesk::host

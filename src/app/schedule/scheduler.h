// The schedules' timer steps: what the launcher's minute timer and window
// timer do with the table, the time and the windows they are given. The
// launcher owns the timers and runs the slots; this owns the queue, the
// window records and the time of the previous check.
//
// Each tick of the minute timer: take() the slot to start, if any; on the
// first tick first_tick(); then minute_step(). When minute_step queued
// something, the launcher clears the stop level (and wakes the computer
// with WakeUp), and writes the used one-shots with save_used_rules. The
// window timer calls window_step() while the queue is empty and no run or
// recording is active, and runs each trigger's slot at once.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/schedule/clock_time.h"
#include "app/schedule/schedule_queue.h"
#include "app/schedule/schedule_table.h"
#include "app/schedule/window_triggers.h"

namespace vesk::schedule {

// A stop level at which the queue is dropped rather than run.
inline constexpr int k_stop_level_clears_queue = 20;

struct MinuteStep {
  // Some slot was queued.
  bool queued = false;
  // One-shot slots that fired: their rules now read "済み" / "EXPIRY".
  std::vector<int> used_one_shots;
  // "ChkScjl:" reports of rules that could not be evaluated.
  std::vector<std::u16string> reports;
};

class Scheduler {
 public:
  bool first_tick_done() const { return m_first_tick_done; }
  // Queues the start-up slots (not when the launcher [resumed] a run after
  // a restart) and records the windows already open that match window
  // rules, so that they do not fire.
  void first_tick(const ScheduleTable& table, bool resumed, const std::vector<TopWindow>& windows);

  // Once per minute of [now] (nothing when the previous check was in the
  // same minute): queues every slot whose rule fires; fired one-shots are
  // marked used in [table].
  MinuteStep minute_step(ScheduleTable& table, const ClockTime& now);

  // The slot to start now, removed from the queue: the first queued one,
  // unless the host is busy and the slot does not run in a separate
  // process (then it stays queued and nothing starts). A [stop_level] of
  // k_stop_level_clears_queue or more empties the queue.
  std::optional<int> take(const ScheduleTable& table, int stop_level, bool host_busy);

  // The window rules' new appearances in [windows] (see WindowTriggers).
  std::vector<WindowTrigger> window_step(const ScheduleTable& table, const std::vector<TopWindow>& windows);

  ScheduleQueue& queue() { return m_queue; }
  WindowTriggers& windows() { return m_windows; }

 private:
  ScheduleQueue m_queue;
  WindowTriggers m_windows;
  std::optional<ClockTime> m_previous_check;
  bool m_first_tick_done = false;
};

// Writes the rules of the slots [used] (from MinuteStep::used_one_shots)
// into the settings file; false when any could not be written.
bool save_used_rules(SettingsFile& settings, const ScheduleTable& table, const std::vector<int>& used);

}  // namespace vesk::schedule

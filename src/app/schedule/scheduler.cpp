// The timer steps of the schedules.
#include "app/schedule/scheduler.h"

#include "support/messages.h"

namespace vesk::schedule {

void Scheduler::first_tick(const ScheduleTable& table, bool resumed, const std::vector<TopWindow>& windows) {
  m_first_tick_done = true;
  if (!resumed)
    for (int n = 1; n <= table.size(); ++n)
      if (const ScheduleSlot& slot = *table.slot(n); slot.rule.kind == RuleKind::StartUp && !slot.command.empty())
        m_queue.push(n);
  m_windows.record_existing(table, windows);
}

// A slot without a command has nothing to run, so its rule is not looked
// at (and a one-shot there is not used up).
MinuteStep Scheduler::minute_step(ScheduleTable& table, const ClockTime& now) {
  MinuteStep step;
  if (m_previous_check && same_minute(*m_previous_check, now)) return step;
  m_previous_check = now;
  for (int n = 1; n <= table.size(); ++n) {
    ScheduleSlot& slot = *table.slot(n);
    if (slot.command.empty()) continue;
    RuleCheck check = fires(slot.rule, now);
    if (!check.error.empty()) step.reports.push_back(message(MessageId::ScheduleCheckFailed, check.error));
    if (!check.fires) continue;
    if (m_queue.push(n)) step.queued = true;
    if (slot.rule.kind == RuleKind::OneShot) {
      slot.rule = parse_rule(used_rule_text(slot.rule));
      step.used_one_shots.push_back(n);
    }
  }
  return step;
}

std::optional<int> Scheduler::take(const ScheduleTable& table, int stop_level, bool host_busy) {
  if (stop_level >= k_stop_level_clears_queue) {
    m_queue.clear();
    return std::nullopt;
  }
  std::optional<int> first = m_queue.front();
  if (!first) return std::nullopt;
  const ScheduleSlot* slot = table.slot(*first);
  if (slot && host_busy && !slot->separate_process) return std::nullopt;
  m_queue.pop();
  // A slot the table no longer has (it shrank) is dropped.
  if (!slot) return std::nullopt;
  return first;
}

std::vector<WindowTrigger> Scheduler::window_step(const ScheduleTable& table, const std::vector<TopWindow>& windows) {
  return m_windows.step(table, windows);
}

bool save_used_rules(SettingsFile& settings, const ScheduleTable& table, const std::vector<int>& used) {
  bool all = true;
  for (int n : used)
    if (const ScheduleSlot* slot = table.slot(n)) all = save_slot_rule(settings, n, slot->rule.text) && all;
  return all;
}

}  // namespace vesk::schedule

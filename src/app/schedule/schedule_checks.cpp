// The dialogs' checks of a rule and the table's next due minute.
#include "app/schedule/schedule_checks.h"

#include "support/text.h"

namespace vesk::schedule {
namespace {

bool never_fires_by_time(RuleKind kind) {
  return kind == RuleKind::None || kind == RuleKind::StartUp || kind == RuleKind::Used ||
         kind == RuleKind::Window || kind == RuleKind::Unreadable;
}

}  // namespace

// Minute by minute: a formula is opaque, and the others are cheap enough
// (a formula over two months is 87,840 calculations of a short text).
std::optional<ClockTime> next_firing(const ScheduleRule& rule, const ClockTime& now, int64_t horizon) {
  if (never_fires_by_time(rule.kind)) return std::nullopt;
  int64_t start = minutes_since_2000(now);
  for (int64_t m = start + 1; m <= start + horizon; ++m) {
    ClockTime t = clock_time_from_minutes(m);
    RuleCheck check = fires(rule, t);
    if (!check.error.empty()) return std::nullopt;
    if (check.fires) return t;
  }
  return std::nullopt;
}

std::optional<MessageId> check_timer_setting(std::u16string_view text, const ClockTime& now) {
  if (trim_blanks(text).empty()) return MessageId::ScheduleNoSetting;
  ScheduleRule rule = parse_rule(text);
  if (rule.kind == RuleKind::Unreadable) return MessageId::ScheduleEquationStrange;
  if (rule.kind == RuleKind::Formula) {
    if (!fires(rule, now).error.empty()) return MessageId::ScheduleEquationStrange;
    if (!next_firing(rule, now, k_formula_horizon_minutes)) return MessageId::ScheduleNoExecution;
  }
  if (rule.kind == RuleKind::OneShot && minutes_since_2000(rule.at) <= minutes_since_2000(now))
    return MessageId::ScheduleTimePassed;
  return std::nullopt;
}

std::optional<MessageId> check_slot_setting(std::u16string_view command, std::u16string_view rule) {
  ScheduleRule parsed = parse_rule(rule);
  if (parsed.kind != RuleKind::None && trim_blanks(command).empty()) return MessageId::ScheduleNoScript;
  return std::nullopt;
}

std::optional<ClockTime> next_due(const ScheduleTable& table, const ClockTime& now, int64_t horizon) {
  std::optional<ClockTime> due;
  for (const ScheduleSlot& slot : table.slots) {
    if (slot.command.empty()) continue;
    // Only a minute before the best so far is of use.
    int64_t limit = due ? minutes_since_2000(*due) - minutes_since_2000(now) - 1 : horizon;
    if (std::optional<ClockTime> t = next_firing(slot.rule, now, limit)) due = t;
  }
  return due;
}

}  // namespace vesk::schedule

// Checks of the schedule dialogs before they save, and the next minute at
// which the table has something to run (for the wake-up timer).
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "app/schedule/clock_time.h"
#include "app/schedule/schedule_table.h"
#include "support/messages.h"

namespace vesk::schedule {

// How far ahead a formula must fire to be accepted: two months of minutes.
inline constexpr int64_t k_formula_horizon_minutes = 61 * 1440;

// The first minute after [now], up to [horizon] minutes ahead, at which
// [rule] fires; nothing for rules that fire at no minute (start-up,
// window, used and empty rules) or not within the horizon.
std::optional<ClockTime> next_firing(const ScheduleRule& rule, const ClockTime& now, int64_t horizon);

// The timer-setting dialog's check of the rule it composed ([rule] empty
// when no kind was chosen) at [now]: "no setting", "Equation is strange"
// for a formula that cannot be computed, "No execution within 2 month"
// for one that does not fire within k_formula_horizon_minutes, "Time has
// already passed" for a one-shot at or before [now]. Nothing when the rule
// may be saved.
std::optional<MessageId> check_timer_setting(std::u16string_view rule, const ClockTime& now);

// The schedule dialog's check of a slot: a rule without a command.
std::optional<MessageId> check_slot_setting(std::u16string_view command, std::u16string_view rule);

// The first minute after [now], up to [horizon] minutes ahead, at which
// a slot with a command fires.
std::optional<ClockTime> next_due(const ScheduleTable& table, const ClockTime& now, int64_t horizon);

}  // namespace vesk::schedule

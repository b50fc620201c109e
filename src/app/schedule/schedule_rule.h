// A slot's timer rule: its text read once into a typed rule, and whether
// that rule fires at a given minute.
//
// Rule texts, each in a Japanese and an English form (English words in any
// case; full-width digits count as digits):
//   ""  "設定なし" / "None"                 never
//   "起動時" / "STARTS"                     at the launcher's first tick
//   "５分毎" / "5min", "３時間毎" / "3h"     every N minutes / hours (below)
//   "hh:nn" ["毎日"/"Day" | "毎週"/"Week" weekday | "毎月"/"Month" day]
//   "YYYYMMDD hh:nn:一回" / ":ONESHOT"      once, then "済み" / "EXPIRY"
//   "済み" / "EXPIRY"                       never (a one-shot that fired)
//   "win:" title part ":" class             when such a window appears
//   anything else without ":"               a formula (schedule_formula.h)
// Weekdays are "日" … "土" / "Sun" … "Sat". An interval of N minutes fires
// when the minute of the hour is divisible by N; one of N hours at minute 0
// when the hour is divisible by N.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/schedule/clock_time.h"
#include "app/schedule/schedule_formula.h"

namespace vesk::schedule {

enum class RuleKind {
  None,
  StartUp,
  Used,
  Window,
  IntervalMinutes,
  IntervalHours,
  OneShot,
  Formula,
  Time,
  Unreadable,  // a time or one-shot rule whose numbers do not read
};

enum class Period { Daily, Weekly, Monthly };

struct ScheduleRule {
  RuleKind kind = RuleKind::None;
  // The rule was written in Japanese: a fired one-shot becomes "済み", else
  // "EXPIRY".
  bool japanese = false;
  int every = 0;  // interval length
  // One-shot: the whole minute; time rules: hour and minute, and the
  // weekday or the day of the month by period.
  ClockTime at;
  Period period = Period::Daily;
  std::u16string title;         // window rules: a part of the title
  std::u16string window_class;  // window rules: the whole class name
  std::shared_ptr<const Formula> formula;  // formula rules
  std::u16string text;  // the rule as written
};

ScheduleRule parse_rule(std::u16string_view text);

// Whether [rule] fires at minute [t]; a rule that cannot be evaluated
// gives the reason in error and does not fire.
struct RuleCheck {
  bool fires = false;
  std::u16string error;
};
RuleCheck fires(const ScheduleRule& rule, const ClockTime& t);

// The text of [rule] in the language of [japanese], as the timer-setting
// dialog writes it ("１０分毎" / "10min", "08:30 毎週 月" / "08:30 Week Mon",
// "20270101 09:00:一回" / ":ONESHOT"); formula rules give their text, and
// kinds that are no choice of the dialog an empty text.
std::u16string compose_rule(const ScheduleRule& rule, bool japanese);

// The interval labels the dialog offers, shortest first.
std::vector<std::u16string> interval_labels(bool japanese);

// The text that replaces a one-shot rule once it fired.
std::u16string used_rule_text(const ScheduleRule& rule);

}  // namespace vesk::schedule

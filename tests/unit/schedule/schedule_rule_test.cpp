// Timer rules over simulated days: intervals, times of day, weekdays and
// days of the month, one-shots and formulas, in both languages.
#include "app/schedule/schedule_rule.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace vesk::schedule {
namespace {

// "YYYY-MM-DD hh:nn" of [t].
std::string stamp(const ClockTime& t) {
  // snprintf cuts the text to the 32 bytes rather than writing past them; a normal stamp needs 16
  // characters plus the terminator.
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d", t.year, t.month, t.day, t.hour, t.minute);
  return text;
}

// The minutes at which [rule] fires, stepping one minute at a time from
// [from] for [minutes] minutes.
std::vector<std::string> firings(std::u16string_view rule_text, const ClockTime& from, int minutes) {
  // The rule is parsed once. Each minute is then computed from the start itself, so m = 0 checks
  // the first minute too.
  ScheduleRule rule = parse_rule(rule_text);
  std::vector<std::string> fired;
  for (int m = 0; m < minutes; ++m) {
    ClockTime t = add_minutes(from, m);
    RuleCheck check = fires(rule, t);
    // An evaluation error at any minute fails the test with that minute's stamp, so a broken rule
    // cannot pass by simply never firing.
    EXPECT_TRUE(check.error.empty()) << stamp(t);
    if (check.fires) fired.push_back(stamp(t));
  }
  return fired;
}

TEST(ClockTimeTest, CalendarAndWeekdays) {
  // Saturday is 6 and 2026-12-14 is a Monday at 1, so Sunday counts as 0.
  EXPECT_EQ(clock_time(2000, 1, 1).weekday, 6);  // a Saturday
  EXPECT_EQ(clock_time(2024, 2, 29).weekday, 4);
  EXPECT_EQ(clock_time(2026, 12, 14).weekday, 1);
  // One whole day is 1440 minutes and 01:05 adds 65, so the count is 1505 from 2000-01-01 00:00.
  EXPECT_EQ(minutes_since_2000(clock_time(2000, 1, 2, 1, 5)), 1440 + 65);
  EXPECT_EQ(stamp(add_minutes(clock_time(2024, 2, 28, 23, 59), 1)), "2024-02-29 00:00");
  EXPECT_EQ(stamp(add_minutes(clock_time(2023, 2, 28, 23, 59), 1)), "2023-03-01 00:00");
  // 2100 is divisible by 100 but not by 400, so it has no 29 February and the next minute is in
  // March.
  EXPECT_EQ(stamp(add_minutes(clock_time(2100, 2, 28, 23, 59), 1)), "2100-03-01 00:00");
  EXPECT_EQ(stamp(add_minutes(clock_time(2026, 12, 31, 23, 59), 1)), "2027-01-01 00:00");
  // Times before the year 2000 are accepted. 1999-12-31 is the Friday before that Saturday, so its
  // weekday is 5.
  EXPECT_EQ(stamp(clock_time(1999, 12, 31, 23, 59)), "1999-12-31 23:59");
  EXPECT_EQ(clock_time(1999, 12, 31).weekday, 5);
}

// Starting at 23:50, 25 minutes cover 23:50 through 00:14. A 5-minute rule hits the minutes of the
// hour that divide by 5, on both sides of the date change.
TEST(ScheduleRuleTest, MinuteIntervalsFireOnDivisibleMinutesAcrossMidnight) {
  ClockTime evening = clock_time(2026, 1, 31, 23, 50);
  std::vector<std::string> expected{"2026-01-31 23:50", "2026-01-31 23:55", "2026-02-01 00:00",
                                    "2026-02-01 00:05", "2026-02-01 00:10"};
  EXPECT_EQ(firings(u"５分毎", evening, 25), expected);
  // The same rule is given in full-width Japanese, in lower-case English and in upper-case
  // English, and all three must agree.
  EXPECT_EQ(firings(u"5min", evening, 25), expected);
  EXPECT_EQ(firings(u"5MIN", evening, 25), expected);
  EXPECT_EQ(firings(u"１０分毎", evening, 25),
            (std::vector<std::string>{"2026-01-31 23:50", "2026-02-01 00:00", "2026-02-01 00:10"}));
  // A 1-minute interval fires on every minute, so three minutes give three firings.
  EXPECT_EQ(firings(u"1min", evening, 3).size(), 3u);
  // 45 is no divisor of 60: the rule still counts the minute of the hour.
  EXPECT_EQ(firings(u"45min", clock_time(2026, 1, 1), 120),
            (std::vector<std::string>{"2026-01-01 00:00", "2026-01-01 00:45", "2026-01-01 01:00",
                                      "2026-01-01 01:45"}));
}

TEST(ScheduleRuleTest, HourIntervalsFireOnTheHourAcrossMonthAndYearEnds) {
  // 720 minutes from 18:01 end at 06:00. Only whole hours that divide by 3 fire: 21, 00, 03 and
  // 06, with 18:00 missed by one minute. The run crosses the leap day.
  EXPECT_EQ(firings(u"3h", clock_time(2024, 2, 28, 18, 1), 12 * 60),
            (std::vector<std::string>{"2024-02-28 21:00", "2024-02-29 00:00", "2024-02-29 03:00",
                                      "2024-02-29 06:00"}));
  // 36 hours from midnight end at 11:59 on the next day, so 2027-01-01 12:00 is just out of reach.
  EXPECT_EQ(firings(u"１２時間毎", clock_time(2026, 12, 31, 0, 0), 36 * 60),
            (std::vector<std::string>{"2026-12-31 00:00", "2026-12-31 12:00", "2027-01-01 00:00"}));
  EXPECT_EQ(firings(u"1h", clock_time(2026, 1, 1), 24 * 60).size(), 24u);
}

TEST(ScheduleRuleTest, TimesOfDayWeekAndMonth) {
  ClockTime start = clock_time(2026, 1, 1);  // a Thursday
  // January's 31 days plus February's 28 give 59, so the span ends at 2026-02-28 23:59. That is
  // why "Month 1" fires twice and "毎月 31" fires once.
  int two_months = 59 * 1440;
  // A bare time of day repeats daily.
  EXPECT_EQ(firings(u"07:30", start, 3 * 1440),
            (std::vector<std::string>{"2026-01-01 07:30", "2026-01-02 07:30", "2026-01-03 07:30"}));
  EXPECT_EQ(firings(u"7:30 Day", start, 3 * 1440).size(), 3u);
  EXPECT_EQ(firings(u"23:59 毎日", start, 1440), (std::vector<std::string>{"2026-01-01 23:59"}));
  std::vector<std::string> mondays{"2026-01-05 09:00", "2026-01-12 09:00", "2026-01-19 09:00", "2026-01-26 09:00"};
  // The span runs from Thursday 1 January through 31 January, so the first Monday is the 5th.
  EXPECT_EQ(firings(u"09:00 毎週 月", start, 31 * 1440), mondays);
  EXPECT_EQ(firings(u"09:00 Week Mon", start, 31 * 1440), mondays);
  // Colons work as separators in place of spaces.
  EXPECT_EQ(firings(u"09:00:week:mon", start, 31 * 1440), mondays);
  // Full-width digits and colon are read too. The first Sunday after the start is the 4th, and 11
  // days end on the 11th at 23:59.
  EXPECT_EQ(firings(u"００:００ 毎週 日", start, 11 * 1440),
            (std::vector<std::string>{"2026-01-04 00:00", "2026-01-11 00:00"}));
  EXPECT_EQ(firings(u"12:00 毎月 31", start, two_months), (std::vector<std::string>{"2026-01-31 12:00"}));
  EXPECT_EQ(firings(u"12:00 Month 1", start, two_months),
            (std::vector<std::string>{"2026-01-01 12:00", "2026-02-01 12:00"}));
  // No spaces are needed between the time, the word and the day.
  EXPECT_EQ(firings(u"12:00毎月15", start, 31 * 1440), (std::vector<std::string>{"2026-01-15 12:00"}));
}

TEST(ScheduleRuleTest, OneShotsFireAtTheirMinuteOnly) {
  // The date of a one-shot is written as YYYYMMDD, before the time.
  ScheduleRule japanese = parse_rule(u"20240229 08:15:一回");
  ASSERT_EQ(japanese.kind, RuleKind::OneShot);
  EXPECT_EQ(firings(u"20240229 08:15:一回", clock_time(2024, 2, 28), 3 * 1440),
            (std::vector<std::string>{"2024-02-29 08:15"}));
  // The 120 minutes cross into 2027, yet only the one-shot's own minute fires.
  EXPECT_EQ(firings(u"20261231 23:59:ONESHOT", clock_time(2026, 12, 31, 23, 0), 120),
            (std::vector<std::string>{"2026-12-31 23:59"}));
  // The used marker follows the language of the one-shot's word, and both markers parse back as
  // RuleKind::Used.
  EXPECT_EQ(used_rule_text(japanese), u"済み");
  EXPECT_EQ(used_rule_text(parse_rule(u"20261231 23:59:oneshot")), u"EXPIRY");
  EXPECT_EQ(parse_rule(u"済み").kind, RuleKind::Used);
  EXPECT_EQ(parse_rule(u"EXPIRY").kind, RuleKind::Used);
}

TEST(ScheduleRuleTest, FormulasOverTheDateWords) {
  // Mondays, every minute of them and no other.
  ClockTime sunday = clock_time(2026, 1, 4);
  // From Sunday 4 January, three days reach Tuesday's end. WW = 1 holds for the whole of Monday,
  // so all 1440 minutes of Monday fire.
  std::vector<std::string> fired = firings(u"WW=1", sunday, 3 * 1440);
  ASSERT_EQ(fired.size(), 1440u);
  EXPECT_EQ(fired.front(), "2026-01-05 00:00");
  EXPECT_EQ(fired.back(), "2026-01-05 23:59");
  // Every 90 minutes counted from 2000-01-01 00:00, across midnight.
  EXPECT_EQ(firings(u"YMDNN MOD 90 = 0", clock_time(2026, 1, 1, 22, 0), 240),
            (std::vector<std::string>{"2026-01-01 22:30", "2026-01-02 00:00", "2026-01-02 01:30"}));
  // The month inside "YMDNN" is not taken for "MM", nor its minute for "NN".
  EXPECT_EQ(firings(u"(ymdnn - YMDNN) + (MM = 2) * (DD = 29) * (HH = 0) * (NN = 0) * (YY = 2024)",
                    clock_time(2024, 2, 28), 2 * 1440),
            (std::vector<std::string>{"2024-02-29 00:00"}));
  // Hour 8 and minute 0 on weekdays 1 to 5. The seven days from Sunday end on Saturday the 10th,
  // which is excluded.
  EXPECT_EQ(firings(u"(HH=8)*(NN=0)*(WW>0)*(WW<6)", sunday, 7 * 1440),
            (std::vector<std::string>{"2026-01-05 08:00", "2026-01-06 08:00", "2026-01-07 08:00",
                                      "2026-01-08 08:00", "2026-01-09 08:00"}));
  // A value near 1 is not 1.
  EXPECT_TRUE(firings(u"1.0000001", sunday, 5).empty());
}

TEST(ScheduleRuleTest, RulesThatNeverFireByTime) {
  ClockTime t = clock_time(2026, 1, 5, 0, 0);
  // Empty and blank texts, the no-setting words, the start-up words, the used markers and window
  // rules, including one with empty title and class, must all be false at any minute.
  for (std::u16string_view text : {u"", u"  ", u"設定なし", u"None", u"起動時", u"STARTS", u"済み", u"EXPIRY",
                                   u"win:Notepad:Notepad", u"win::"})
    EXPECT_FALSE(fires(parse_rule(text), t).fires) << std::string(text.begin(), text.end());
  // The start-up word is matched without regard to case.
  EXPECT_EQ(parse_rule(u"starts").kind, RuleKind::StartUp);
}

TEST(ScheduleRuleTest, WindowRulesSplitAtTheLastColon) {
  // The title contains a colon of its own, so only the last colon separates the title from the
  // class.
  ScheduleRule rule = parse_rule(u"win:C:\\work - Editor:EditorClass");
  EXPECT_EQ(rule.title, u"C:\\work - Editor");
  EXPECT_EQ(rule.window_class, u"EditorClass");
  // A trailing colon leaves an empty class, and "WIN" is accepted in upper case.
  EXPECT_EQ(parse_rule(u"WIN:Untitled:").window_class, u"");
}

TEST(ScheduleRuleTest, BadRulesReportInsteadOfFiring) {
  ClockTime t = clock_time(2026, 1, 5, 0, 0);
  // Their kind is not checked here. Each must stay unfired and report an error: a missing operand,
  // an open bracket, an unknown function, a wrong argument count, a modulo by zero, a trailing
  // operator, a lone weekday word and a zero interval.
  for (std::u16string_view text : {u"WW=", u"(1", u"FOO(1)", u"IIF(1,2)", u"1 MOD 0", u"１分毎+", u"日曜", u"0min"}) {
    RuleCheck check = fires(parse_rule(text), t);
    EXPECT_FALSE(check.fires);
    EXPECT_FALSE(check.error.empty()) << std::string(text.begin(), text.end());
  }
  // These are rejected when parsed: hour 25, minute 60, an unknown weekday, day 32, an unknown
  // period word, 30 February, a seven-digit date and a colon text that is neither a window rule
  // nor a time. An Unreadable rule also reports an error when checked.
  for (std::u16string_view text : {u"25:00", u"12:60", u"12:00 Week Xyz", u"12:00 毎月 32", u"12:00 Fortnight",
                                   u"20260230 10:00:一回", u"2026011 10:00:ONESHOT", u"a:b"}) {
    ScheduleRule rule = parse_rule(text);
    EXPECT_EQ(rule.kind, RuleKind::Unreadable) << std::string(text.begin(), text.end());
    EXPECT_FALSE(fires(rule, t).error.empty());
  }
}

}  // namespace
}  // namespace vesk::schedule

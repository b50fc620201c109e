// The rules the timer-setting dialog writes read back as what was chosen,
// in both languages.
#include <gtest/gtest.h>

#include "app/schedule/schedule_rule.h"

namespace vesk::schedule {
namespace {

// For each language, every interval label must parse as a minute or hour interval and compose back
// to exactly the same text. The other rules are compared field by field after one round trip,
// because composing in the other language changes their spelling.
TEST(ComposeRule, EveryChoiceReadsBackAsItselfInBothLanguages) {
  for (bool japanese : {true, false}) {
    for (const std::u16string& label : interval_labels(japanese)) {
      ScheduleRule read = parse_rule(label);
      EXPECT_TRUE(read.kind == RuleKind::IntervalMinutes || read.kind == RuleKind::IntervalHours);
      EXPECT_EQ(compose_rule(read, japanese), label);
    }
    for (std::u16string_view text : {u"08:05 毎週 月", u"23:59 毎月 31", u"00:00 毎日", u"20270102 03:04:一回",
                                     u"起動時", u"win:Note: pad:Notepad", u"(HH=8)*(NN=0)"}) {
      ScheduleRule read = parse_rule(text);
      ASSERT_NE(read.kind, RuleKind::Unreadable) << std::string(text.begin(), text.end());
      ScheduleRule again = parse_rule(compose_rule(read, japanese));
      EXPECT_EQ(again.kind, read.kind);
      // Window and formula rules are left out of the language check, so the test does not expect
      // them to keep the chosen language.
      if (read.kind != RuleKind::Window && read.kind != RuleKind::Formula) {
        EXPECT_EQ(again.japanese, japanese);
      }
      EXPECT_TRUE(again.at == read.at);
      EXPECT_EQ(again.period, read.period);
      EXPECT_EQ(again.title, read.title);
      EXPECT_EQ(again.window_class, read.window_class);
    }
  }
  EXPECT_EQ(interval_labels(false).front(), u"1min");
  EXPECT_EQ(interval_labels(true).back(), u"１２時間毎");
  // The one-digit hour is expected to come back padded, as "08:05".
  ScheduleRule weekly = parse_rule(u"8:05 Week Mon");
  EXPECT_EQ(compose_rule(weekly, false), u"08:05 Week Mon");
}

}  // namespace
}  // namespace vesk::schedule

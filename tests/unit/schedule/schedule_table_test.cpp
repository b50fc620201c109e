// The schedule table in the settings file, the dialogs' checks and the next
// due minute.
#include "app/schedule/schedule_checks.h"
#include "app/schedule/scheduler.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/platform.h"

#include <unistd.h>

namespace vesk::schedule {
namespace {

class ScheduleTableTest : public testing::Test {
 protected:
  ScheduleTableTest() {
    // The process number and the test name give each test its own folder, which is wiped before
    // use and again in the destructor.
    m_root = std::filesystem::temp_directory_path() /
             ("vesk-schedule-" + std::to_string(::getpid()) + "-" +
              testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(m_root);
    std::filesystem::create_directories(m_root);
    // The test folder is the program folder and the file name is VESK.INI, with no
    // application-data folder given.
    m_settings.emplace(SettingsPlaces{m_root.u16string(), u"VESK.INI", {}});
    // With no pause, a failed retry returns at once instead of slowing the test.
    m_settings->set_retry_pause_ms(0);
  }
  ~ScheduleTableTest() override { std::filesystem::remove_all(m_root); }

  void put(std::string_view ini) {
    // Writes raw bytes, so the INI text must carry its own CRLF line ends.
    ASSERT_TRUE(platform::replace_file_bytes((m_root / "VESK.INI").u16string(), ini));
  }
  std::string file() { return platform::read_file_bytes((m_root / "VESK.INI").u16string()).value_or(""); }

  std::filesystem::path m_root;
  std::optional<SettingsFile> m_settings;
};

TEST_F(ScheduleTableTest, LoadsSlotsWithColonsAndOptions) {
  // "<#COLON>" in a stored value reads back as ":". P1=1 sets slot 1 to run as its own process,
  // while slot 2 has no P key. S41 lies beyond the default count of 40 slots.
  put("[SCHEDULE]\r\nS1=daily.vsk\r\nM1=07<#COLON>30 Week Mon\r\nP1=1\r\n"
      "S2=notepad.exe\r\nM2=win<#COLON>Report<#COLON>\r\nS40=last.vsk\r\nM40=STARTS\r\nS41=beyond.vsk\r\n"
      "wakeup=1\r\nSound=0\r\n");
  ScheduleTable table = load_schedule_table(*m_settings);
  // Without MaxNumber the table holds 40 slots.
  ASSERT_EQ(table.size(), 40);
  EXPECT_EQ(table.slot(1)->command, u"daily.vsk");
  EXPECT_EQ(table.slot(1)->rule.kind, RuleKind::Time);
  EXPECT_EQ(table.slot(1)->rule.text, u"07:30 Week Mon");
  EXPECT_TRUE(table.slot(1)->separate_process);
  EXPECT_EQ(table.slot(2)->rule.kind, RuleKind::Window);
  EXPECT_EQ(table.slot(2)->rule.title, u"Report");
  EXPECT_FALSE(table.slot(2)->separate_process);
  EXPECT_EQ(table.slot(40)->rule.kind, RuleKind::StartUp);
  EXPECT_EQ(table.slot(41), nullptr);
  EXPECT_TRUE(table.wake_up);
  EXPECT_FALSE(table.sound);
}

TEST_F(ScheduleTableTest, SlotCountIsHeldBetween40And400) {
  // Counts below 40 and unreadable ones give 40, and 401 is held to 400. 9999999999 does not fit
  // an int and gives 40, not 400, so it is treated like text that is not a number.
  for (auto [text, count] : {std::pair{"", 40}, std::pair{"MaxNumber=12", 40}, std::pair{"MaxNumber=100", 100},
                             std::pair{"MaxNumber=9999999999", 40}, std::pair{"MaxNumber=401", 400},
                             std::pair{"MaxNumber=abc", 40}}) {
    put(std::string("[SCHEDULE]\r\n") + text + "\r\n");
    EXPECT_EQ(load_schedule_table(*m_settings).size(), count) << text;
  }
}

TEST_F(ScheduleTableTest, FiredOneShotIsWrittenBackInItsLanguage) {
  // The [SET] section is there to show that rewriting the schedule leaves other sections intact.
  put("[SET]\r\nPosition=1,2\r\n[SCHEDULE]\r\nS1=a.vsk\r\nM1=20260105 10<#COLON>00<#COLON>一回\r\n"
      "S2=b.vsk\r\nM2=20260105 10<#COLON>00<#COLON>ONESHOT\r\nS3=c.vsk\r\nM3=20260105 11<#COLON>00<#COLON>ONESHOT\r\n");
  ScheduleTable table = load_schedule_table(*m_settings);
  Scheduler scheduler;
  // At 10:00 the two one-shots of slots 1 and 2 fire and are used up. Slot 3 is due at 11:00 and
  // stays a one-shot.
  MinuteStep step = scheduler.minute_step(table, clock_time(2026, 1, 5, 10, 0));
  ASSERT_TRUE(save_used_rules(*m_settings, table, step.used_one_shots));
  ScheduleTable again = load_schedule_table(*m_settings);
  EXPECT_EQ(again.slot(1)->rule.text, u"済み");
  EXPECT_EQ(again.slot(2)->rule.text, u"EXPIRY");
  EXPECT_EQ(again.slot(3)->rule.kind, RuleKind::OneShot);
  // The unfired slot keeps its stored text byte for byte, <#COLON> escapes included.
  EXPECT_NE(file().find("M3=20260105 11<#COLON>00<#COLON>ONESHOT"), std::string::npos);
  EXPECT_NE(file().find("Position=1,2"), std::string::npos);
}

TEST(ScheduleChecksTest, TimerSettingMessages) {
  ClockTime now = clock_time(2026, 1, 5, 10, 0);
  // An empty text asks for a setting, while "None" is accepted as no timer.
  EXPECT_EQ(check_timer_setting(u"", now), MessageId::ScheduleNoSetting);
  EXPECT_EQ(check_timer_setting(u"None", now), std::nullopt);
  EXPECT_EQ(check_timer_setting(u"WW=", now), MessageId::ScheduleEquationStrange);
  EXPECT_EQ(check_timer_setting(u"25:00", now), MessageId::ScheduleEquationStrange);
  EXPECT_EQ(check_timer_setting(u"WW=1", now), std::nullopt);
  // The year 2027 cannot come within the search span from January 2026, so the formula never runs.
  // 6 March, about 60 days ahead, is still inside the span.
  EXPECT_EQ(check_timer_setting(u"YY=2027", now), MessageId::ScheduleNoExecution);
  EXPECT_EQ(check_timer_setting(u"(MM=3)*(DD=6)", now), std::nullopt);  // 60 days ahead
  // A one-shot set for the current minute counts as already passed, while one a minute later is
  // accepted.
  EXPECT_EQ(check_timer_setting(u"20260105 10:00:一回", now), MessageId::ScheduleTimePassed);
  EXPECT_EQ(check_timer_setting(u"20260105 10:01:ONESHOT", now), std::nullopt);
  // A rule without a command is refused, unless the rule is the no-setting word.
  EXPECT_EQ(check_slot_setting(u"", u"5min"), MessageId::ScheduleNoScript);
  EXPECT_EQ(check_slot_setting(u"", u"設定なし"), std::nullopt);
  EXPECT_EQ(check_slot_setting(u"a.vsk", u"5min"), std::nullopt);
}

TEST(ScheduleChecksTest, AFormulaThatNeverFiresIsSearchedForTwoMonths) {
  // The slowest check the dialog makes: every minute of two months is
  // computed. The time is recorded in the test report, not judged.
  auto start = std::chrono::steady_clock::now();
  // HH is never 24, so no minute matches and the whole span has to be searched.
  EXPECT_EQ(check_timer_setting(u"(YMDNN MOD 7 = 3) * (HH = 24)", clock_time(2026, 1, 5)),
            MessageId::ScheduleNoExecution);
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
  // RecordProperty adds the time to the test report without making it a pass or fail condition.
  RecordProperty("two_month_search_ms", static_cast<int>(ms.count()));
}

TEST(ScheduleChecksTest, NextDueMinuteOfTheTable) {
  ScheduleTable table;
  for (std::u16string_view rule : {u"STARTS", u"12:00 毎月 20", u"WW=3", u"20260106 08:00:ONESHOT", u"3h"})
    table.slots.push_back({u"x.vsk", parse_rule(rule), false});
  ClockTime now = clock_time(2026, 1, 5, 22, 0);  // a Monday
  // At Monday 22:00 the 3-hour interval is next due at midnight. Removing the slots from the back
  // then gives the one-shot at 08:00 and Wednesday at 00:00. The monthly rule on the 20th is over
  // 14 days away, beyond a 1440-minute span but within the formula span. STARTS adds no due
  // minute.
  EXPECT_EQ(next_due(table, now, k_formula_horizon_minutes), clock_time(2026, 1, 6, 0, 0));
  table.slots.pop_back();
  EXPECT_EQ(next_due(table, now, k_formula_horizon_minutes), clock_time(2026, 1, 6, 8, 0));
  table.slots.pop_back();
  EXPECT_EQ(next_due(table, now, k_formula_horizon_minutes), clock_time(2026, 1, 7, 0, 0));
  table.slots.pop_back();
  EXPECT_EQ(next_due(table, now, 1440), std::nullopt);
  EXPECT_EQ(next_due(table, now, k_formula_horizon_minutes), clock_time(2026, 1, 20, 12, 0));
}

}  // namespace
}  // namespace vesk::schedule

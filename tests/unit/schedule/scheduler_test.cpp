// The timer steps: the queue, the minute step with one-shots, the take
// step's busy rule, window appearances and the restart texts.
#include "app/schedule/scheduler.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vesk::schedule {
namespace {

// A table of [rules], each slot with a command "slotN.vsk".
ScheduleTable table_of(const std::vector<std::u16string>& rules) {
  ScheduleTable table;
  for (size_t i = 0; i < rules.size(); ++i) {
    ScheduleSlot slot;
    slot.command = u"slot" + std::u16string(1, static_cast<char16_t>(u'1' + i)) + u".vsk";
    slot.rule = parse_rule(rules[i]);
    table.slots.push_back(std::move(slot));
  }
  return table;
}

// Takes every slot the queue gives while the host is idle.
std::vector<int> drain(Scheduler& scheduler, const ScheduleTable& table) {
  std::vector<int> taken;
  while (std::optional<int> slot = scheduler.take(table, 0, false)) taken.push_back(*slot);
  return taken;
}

TEST(ScheduleQueueTest, EachSlotOnceInOrderAndBackFromTexts) {
  ScheduleQueue queue;
  EXPECT_TRUE(queue.push(3));
  EXPECT_TRUE(queue.push(1));
  EXPECT_FALSE(queue.push(3));
  EXPECT_EQ(queue.slots(), (std::vector<int>{3, 1}));
  EXPECT_EQ(queue.to_texts(), (std::vector<std::u16string>{u"3", u"1"}));
  ScheduleQueue back = ScheduleQueue::from_texts({u"3", u" 1 ", u"x", u"0", u"3", u"41", u"-2"}, 40);
  EXPECT_EQ(back.slots(), (std::vector<int>{3, 1}));
}

TEST(SchedulerTest, MinuteStepQueuesOncePerMinuteAndUsesUpOneShots) {
  ScheduleTable table = table_of({u"5min", u"20260105 10:00:一回", u"20260105 10:00:ONESHOT", u"10:00"});
  Scheduler scheduler;
  ClockTime ten = clock_time(2026, 1, 5, 10, 0);
  MinuteStep step = scheduler.minute_step(table, ten);
  EXPECT_TRUE(step.queued);
  EXPECT_EQ(step.used_one_shots, (std::vector<int>{2, 3}));
  EXPECT_EQ(table.slot(2)->rule.text, u"済み");
  EXPECT_EQ(table.slot(3)->rule.text, u"EXPIRY");
  // A second tick in the same minute looks at nothing.
  EXPECT_FALSE(scheduler.minute_step(table, ten).queued);
  EXPECT_EQ(drain(scheduler, table), (std::vector<int>{1, 2, 3, 4}));
  // The one-shots are gone for good; the interval and the time come back.
  int runs[5] = {};
  for (int m = 1; m <= 2 * 1440; ++m) {
    scheduler.minute_step(table, add_minutes(ten, m));
    for (int slot : drain(scheduler, table)) ++runs[slot];
  }
  EXPECT_EQ(runs[1], 2 * 288);
  EXPECT_EQ(runs[2] + runs[3], 0);
  EXPECT_EQ(runs[4], 2);
}

TEST(SchedulerTest, AQueuedSlotIsNotQueuedTwice) {
  ScheduleTable table = table_of({u"1min"});
  Scheduler scheduler;
  ClockTime t = clock_time(2026, 1, 5, 10, 0);
  EXPECT_TRUE(scheduler.minute_step(table, t).queued);
  EXPECT_FALSE(scheduler.minute_step(table, add_minutes(t, 1)).queued);
  EXPECT_EQ(scheduler.queue().slots(), (std::vector<int>{1}));
}

TEST(SchedulerTest, SlotsWithoutCommandAndBadRules) {
  ScheduleTable table = table_of({u"1min", u"WW=", u"1min"});
  table.slot(1)->command.clear();
  Scheduler scheduler;
  MinuteStep step = scheduler.minute_step(table, clock_time(2026, 1, 5, 10, 0));
  EXPECT_EQ(scheduler.queue().slots(), (std::vector<int>{3}));
  ASSERT_EQ(step.reports.size(), 1u);
  EXPECT_TRUE(step.reports[0].starts_with(u"ChkScjl:"));
}

TEST(SchedulerTest, BusyHostHoldsTheQueueUnlessTheSlotRunsApart) {
  ScheduleTable table = table_of({u"1min", u"1min"});
  table.slot(2)->separate_process = true;
  Scheduler scheduler;
  scheduler.queue().push(1);
  scheduler.queue().push(2);
  EXPECT_EQ(scheduler.take(table, 0, true), std::nullopt);
  EXPECT_EQ(scheduler.queue().slots(), (std::vector<int>{1, 2}));
  EXPECT_EQ(scheduler.take(table, 0, false), 1);
  EXPECT_EQ(scheduler.take(table, 0, true), 2);
  EXPECT_TRUE(scheduler.queue().empty());
  scheduler.queue().push(1);
  scheduler.queue().push(2);
  EXPECT_EQ(scheduler.take(table, 19, false), 1);
  EXPECT_EQ(scheduler.take(table, 20, false), std::nullopt);
  EXPECT_TRUE(scheduler.queue().empty());
  // A slot the table no longer has is dropped.
  scheduler.queue().push(7);
  EXPECT_EQ(scheduler.take(table, 0, false), std::nullopt);
  EXPECT_TRUE(scheduler.queue().empty());
}

TEST(SchedulerTest, StartUpSlotsOnTheFirstTickUnlessResumed) {
  ScheduleTable table = table_of({u"起動時", u"1h", u"STARTS"});
  Scheduler fresh;
  fresh.first_tick(table, false, {});
  EXPECT_TRUE(fresh.first_tick_done());
  EXPECT_EQ(fresh.queue().slots(), (std::vector<int>{1, 3}));
  Scheduler resumed;
  resumed.first_tick(table, true, {});
  EXPECT_TRUE(resumed.queue().empty());
}

TEST(SchedulerTest, WindowsFireOnANewAppearanceOnly) {
  ScheduleTable table = table_of({u"win:Report:", u"win::EditClass", u"1min"});
  TopWindow report{101, u"Monthly Report - Viewer", u"ViewerClass"};
  TopWindow editor{202, u"Untitled", u"editclass"};
  TopWindow other{303, u"Calculator", u"CalcClass"};
  Scheduler scheduler;
  // Open when the launcher starts: recorded, not fired.
  scheduler.first_tick(table, false, {report, other});
  EXPECT_TRUE(scheduler.window_step(table, {report, other}).empty());
  // A new window of the class fires once, however often it is seen.
  EXPECT_EQ(scheduler.window_step(table, {report, editor}), (std::vector<WindowTrigger>{{2, 202}}));
  EXPECT_EQ(scheduler.windows().last_window(), 202u);
  EXPECT_TRUE(scheduler.window_step(table, {report, editor}).empty());
  // Closed and opened again: fires again.
  EXPECT_TRUE(scheduler.window_step(table, {editor}).empty());
  EXPECT_EQ(scheduler.window_step(table, {report, editor}), (std::vector<WindowTrigger>{{1, 101}}));
  // A second matching window fires while the first is still open.
  TopWindow report2{102, u"Report 2", u"ViewerClass"};
  EXPECT_EQ(scheduler.window_step(table, {report, report2, editor}), (std::vector<WindowTrigger>{{1, 102}}));
}

TEST(SchedulerTest, WindowRecordsSurviveARestartAsTexts) {
  ScheduleTable table = table_of({u"win:Report:"});
  TopWindow report{4294967297, u"Report", u"X"};
  WindowTriggers before;
  before.step(table, {report});
  EXPECT_EQ(before.to_texts(), (std::vector<std::u16string>{u"1,4294967297"}));
  WindowTriggers after = WindowTriggers::from_texts({u"1,4294967297", u"junk", u"2,", u"x,5", u"1,4294967297"});
  EXPECT_EQ(after.records(), (std::vector<WindowTrigger>{{1, 4294967297}}));
  EXPECT_TRUE(after.step(table, {report}).empty());
}

}  // namespace
}  // namespace vesk::schedule

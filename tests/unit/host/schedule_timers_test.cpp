// The schedule timers in this process, their clock set by the test: an
// interval rule fires on its minutes, a one-shot is written back as used,
// a busy launcher keeps a slot queued unless it runs in a process of its
// own, and a rule that cannot be evaluated is reported once.
#ifdef _WIN32
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "app/host/schedule_timers_win32.h"
#include "support/utf.h"

namespace vesk::host {
namespace {

// Handles this thread's messages until [condition] holds or [seconds] pass.
template <class Condition>
bool pump_until(Condition condition, int seconds = 10) {
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= until) return false;
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
  }
  return true;
}

class ScheduleTimersTest : public ::testing::Test {
 protected:
  ScheduleTimersTest() {
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir / "app");
    settings.set_retry_pause_ms(0);
    host.busy = [this] { return busy; };
    host.running = [this] { return busy; };
    host.run_slot = [this](const std::u16string& command, bool) { ran.push_back(command); };
    host.report = [this](const std::u16string& text) { reports.push_back(text); };
  }
  ~ScheduleTimersTest() override { std::filesystem::remove_all(dir); }

  // Timers over the table written so far, at [now].
  std::unique_ptr<ScheduleTimers> start() {
    auto timers = std::make_unique<ScheduleTimers>(settings, host);
    // Each tick reads the clock once: the count says how many ticks ran.
    timers->set_clock([this] {
      ++ticks;
      return now;
    });
    timers->load();
    timers->start(false);
    return timers;
  }

  // The folder of this test, named before the settings that live in it.
  static std::filesystem::path test_dir() {
    const char* name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    return std::filesystem::temp_directory_path() / (std::string("vesk-timers-") + name);
  }

  std::filesystem::path dir = test_dir();
  SettingsFile settings{{utf8_to_utf16(dir.string()), u"VESK.INI", utf8_to_utf16((dir / "app").string())}};
  ScheduleHost host;
  schedule::ClockTime now = schedule::clock_time(2027, 3, 1, 10, 4);
  int ticks = 0;
  bool busy = false;
  std::vector<std::u16string> ran, reports;
};

TEST_F(ScheduleTimersTest, AnIntervalFiresOnItsMinuteAndAOneShotIsUsedUp) {
  settings.write(u"SCHEDULE", u"S1", u"five.vsk");
  settings.write(u"SCHEDULE", u"M1", u"5min");
  settings.write(u"SCHEDULE", u"S2", u"once.vsk");
  settings.write(u"SCHEDULE", u"M2", u"20270301 10<#COLON>06<#COLON>ONESHOT");
  auto timers = start();
  ASSERT_TRUE(pump_until([&] { return ticks >= 2; }));
  EXPECT_TRUE(ran.empty()) << "10:04 fires nothing";
  now = schedule::clock_time(2027, 3, 1, 10, 5);
  ASSERT_TRUE(pump_until([&] { return ran.size() == 1; }));
  EXPECT_EQ(ran[0], u"five.vsk");
  now = schedule::clock_time(2027, 3, 1, 10, 6);
  ASSERT_TRUE(pump_until([&] { return ran.size() == 2; }));
  EXPECT_EQ(ran[1], u"once.vsk");
  EXPECT_EQ(settings.read(u"SCHEDULE", u"M2"), u"EXPIRY");
  EXPECT_TRUE(reports.empty());
}

TEST_F(ScheduleTimersTest, ABusyLauncherKeepsASlotQueuedUnlessItRunsApart) {
  settings.write(u"SCHEDULE", u"S1", u"here.vsk");
  settings.write(u"SCHEDULE", u"M1", u"STARTS");
  settings.write(u"SCHEDULE", u"S2", u"apart.vsk");
  settings.write(u"SCHEDULE", u"M2", u"起動時");
  settings.write(u"SCHEDULE", u"P2", u"1");
  settings.write(u"SCHEDULE", u"S3", u"bad.vsk");
  settings.write(u"SCHEDULE", u"M3", u"WW=");
  busy = true;
  auto timers = start();
  // The queue is first in, first out: slot 1 waits, and slot 2 behind it.
  ASSERT_TRUE(pump_until([&] { return ticks >= 3; }));
  EXPECT_TRUE(ran.empty());
  busy = false;
  ASSERT_TRUE(pump_until([&] { return ran.size() == 2; }));
  EXPECT_EQ(ran, (std::vector<std::u16string>{u"here.vsk", u"apart.vsk"}));
  // The formula that cannot be computed is reported once, not each minute.
  now = schedule::clock_time(2027, 3, 1, 10, 7);
  int seen = ticks;
  ASSERT_TRUE(pump_until([&] { return ticks >= seen + 2; }));
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].rfind(u"ChkScjl:", 0), 0u);
}

}  // namespace
}  // namespace vesk::host
#endif

// The low level, fed with recorded event streams.
#include <gtest/gtest.h>

#include <initializer_list>

#include "app/recorder/low_level.h"
#include "fake_world.h"

namespace vesk::recorder {
namespace {

using testing::FakeWindow;
using testing::FakeWorld;
using Lines = std::vector<std::u16string>;

constexpr WindowHandle k_notepad = 100;
constexpr WindowHandle k_stop_form = 900;
constexpr WindowHandle k_launcher = 901;
const std::u16string k_notepad_acw = u"ACW(GETID(\"Untitled - Notepad\",\"Notepad\"),100,100,500,400,0)";
constexpr const char* k_up = "2147483648";

class LowLevel : public ::testing::Test {
 protected:
  LowLevel() {
    m_world.add(k_notepad, u"Untitled - Notepad", u"Notepad", {100, 100, 600, 500});
    m_world.add(k_launcher, u"VESK", u"TFOya", {0, 0, 200, 40}, OwnWindow::launcher);
    m_world.add(k_stop_form, u"Stop", u"TFTeisi", {1500, 0, 1700, 60}, OwnWindow::stop_form);
    m_world.m_foreground = k_notepad;
    m_world.m_cursor = {300, 300};
  }

  Lines record(std::initializer_list<std::string> records, RecorderSettings settings = {}) {
    Recorder recorder(m_world);
    recorder.start(settings);
    for (const std::string& text : records) recorder.add_record(text);
    recorder.stop();
    return recorder.lines();
  }

  static std::string key(int code, bool up, int time, bool extended = false) {
    long long flags = (up ? 0x80000000LL : 0) | (extended ? 0x01000000LL : 0);
    return "K," + std::to_string(code) + "," + std::to_string(flags) + "," + std::to_string(time);
  }

  FakeWorld m_world;
};

TEST_F(LowLevel, AQuickKeyPressIsOneClick) {
  EXPECT_EQ(record({key('A', false, 200), key('A', true, 30)}), (Lines{k_notepad_acw, u"KBD(VK_A,CLICK,200)"}));
}

TEST_F(LowLevel, ShiftHeldWhileTypingKeepsItsPressAndRelease) {
  EXPECT_EQ(record({key(16, false, 200), key('A', false, 50), key('A', true, 20), key(16, true, 30)}),
            (Lines{k_notepad_acw, u"KBD(VK_SHIFT,DOWN,200)", u"KBD(VK_A,CLICK,50)", u"KBD(VK_SHIFT,UP,30)"}));
}

TEST_F(LowLevel, AKeyHeldAtTheStopLeavesNoPress) {
  EXPECT_EQ(record({key(16, false, 200), key('B', false, 50), key('B', true, 20)}),
            (Lines{k_notepad_acw, u"KBD(VK_B,CLICK,50)"}));
}

TEST_F(LowLevel, KeyNames) {
  Lines lines = record({key(17, false, 200, true), key(17, true, 5, true), key(160, false, 5), key(160, true, 5),
                        key(13, false, 5), key(13, true, 5), key('7', false, 5), key('7', true, 5),
                        key(255, false, 5), key(255, true, 5), key(18, false, 5, true), key(18, true, 5, true)});
  EXPECT_EQ(lines, (Lines{k_notepad_acw, u"KBD(VK_RCTRL,CLICK,200)", u"KBD(VK_SHIFT,CLICK,5)",
                          u"KBD(VK_RETURN,CLICK,5)", u"KBD(VK_7,CLICK,5)", u"KBD(255,CLICK,5)",
                          u"KBD(VK_RALT,CLICK,5)"}));
}

TEST_F(LowLevel, AReleaseWithoutPressIsAClick) {
  // The press came before the recording; a pause starts the recording proper.
  EXPECT_EQ(record({key('Q', true, 500)}), (Lines{u"KBD(VK_Q,CLICK,500)", k_notepad_acw}));
}

TEST_F(LowLevel, MouseClicksAndMoves) {
  Lines lines = record({"512,300,300,150", "513,310,320,40", "514,310,320,80", "512,350,350,60", "516,350,350,30",
                        "517,352,350,600"});
  EXPECT_EQ(lines, (Lines{u"MMV(300,300,150)", k_notepad_acw, u"BTN(LEFT,CLICK,310,320,40)", u"MMV(350,350,60)",
                          u"BTN(RIGHT,DOWN,350,350,30)", u"BTN(RIGHT,UP,352,350,600)"}));
}

TEST_F(LowLevel, NothingIsWrittenUntilTheRecordingProperStarts) {
  // Quick moves and moves over the launcher bar before the first action
  // are the hand on its way from the record button.
  Lines lines = record({"512,100,10,500", "512,300,300,20", "512,310,310,20", "513,320,320,10", "514,320,320,10"});
  EXPECT_EQ(lines, (Lines{k_notepad_acw, u"BTN(LEFT,CLICK,320,320,10)"}));
}

TEST_F(LowLevel, TheStopFormsButtonIsNotRecorded) {
  Lines lines = record({key('A', false, 200), key('A', true, 30), "513,1600,30,300", "514,1600,30,90"});
  EXPECT_EQ(lines, (Lines{k_notepad_acw, u"KBD(VK_A,CLICK,200)"}));
}

TEST_F(LowLevel, NotExtraMovRecLeavesNoMoves) {
  RecorderSettings settings;
  settings.not_extra_mov_rec = true;
  Lines lines = record({"512,300,300,150", "513,310,320,900", "512,330,320,20", "514,330,320,800", key('A', false, 90),
                        key('A', true, 9), "512,340,330,700"},
                       settings);
  EXPECT_EQ(lines, (Lines{k_notepad_acw, u"BTN(LEFT,DOWN,310,320,300)", u"BTN(LEFT,UP,330,320,300)",
                          u"KBD(VK_A,CLICK,40)"}));
}

TEST_F(LowLevel, MouseOrgGivesRelativePositions) {
  RecorderSettings settings;
  settings.mouse_org = true;
  Lines lines = record({"513,310,320,200", "514,310,320,40"}, settings);
  EXPECT_EQ(lines, (Lines{k_notepad_acw, u"MOUSEORG(GETID(\"Untitled - Notepad\",\"Notepad\"))",
                          u"BTN(LEFT,CLICK,210,220,200)"}));
}

TEST_F(LowLevel, MouseOrgFollowsEachNewWindowAndEndsWhenItsWindowIsGone) {
  RecorderSettings settings;
  settings.mouse_org = true;
  m_world.add(200, u"Calc", u"CalcFrame", {700, 100, 900, 300});
  Recorder recorder(m_world);
  recorder.start(settings);
  recorder.add_record("513,310,320,200");
  recorder.add_record("514,310,320,40");
  m_world.m_foreground = 200;
  recorder.add_record("513,750,150,200");
  recorder.add_record("514,750,150,40");
  recorder.stop();
  EXPECT_EQ(recorder.lines(),
            (Lines{k_notepad_acw, u"MOUSEORG(GETID(\"Untitled - Notepad\",\"Notepad\"))", u"BTN(LEFT,CLICK,210,220,200)",
                   u"ACW(GETID(\"Calc\",\"CalcFrame\"),700,100,200,200,0)", u"MOUSEORG(GETID(\"Calc\",\"CalcFrame\"))",
                   u"BTN(LEFT,CLICK,50,50,200)"}));

  // The window's last rectangle stands in once it is closed.
  recorder.start(settings);
  recorder.add_record("513,750,150,200");
  m_world.remove(200);
  m_world.m_foreground = k_launcher;
  recorder.add_record("514,760,160,40");
  recorder.stop();
  EXPECT_EQ(recorder.lines().back(), u"BTN(LEFT,UP,60,60,40)");
}

TEST_F(LowLevel, MovingAndResizingTheWindow) {
  Recorder recorder(m_world);
  recorder.start({});
  recorder.add_record("513,300,105,200");  // on the title bar
  m_world.find(k_notepad)->rect = {150, 120, 650, 520};
  recorder.add_record("512,350,125,30");
  recorder.add_record("514,350,125,30");
  recorder.add_record("513,649,519,400");  // the bottom right corner
  m_world.find(k_notepad)->rect = {150, 120, 700, 600};
  recorder.add_record("514,699,599,300");
  recorder.stop();
  EXPECT_EQ(recorder.lines(),
            (Lines{k_notepad_acw, u"BTN(LEFT,DOWN,300,105,200)", u"ACW(0,150,120,0,0,0)",
                   u"BTN(LEFT,UP,350,125,30)", u"ACW(0,150,120,0,0,0)", u"BTN(LEFT,DOWN,649,519,400)",
                   u"BTN(LEFT,UP,699,599,300)",
                   u"ACW(GETID(\"Untitled - Notepad\",\"Notepad\"),150,120,550,480,0)"}));
}

TEST_F(LowLevel, AWindowThatSettlesAfterItsLastEventIsPlacedWhereItSettled) {
  m_world.add(200, u"Fixture", u"VeskFixture", {700, 100, 900, 300});
  Recorder recorder(m_world);
  recorder.start({});
  recorder.add_record("513,649,519,200");  // the bottom right corner of notepad
  recorder.add_record("514,699,599,30");
  // The resize ends after the release; then the fixture comes to the front.
  m_world.find(k_notepad)->rect = {100, 100, 700, 600};
  m_world.m_foreground = 200;
  recorder.add_record("513,750,150,400");
  recorder.add_record("514,750,150,20");
  // The fixture moves once more after its last event.
  m_world.find(200)->rect = {720, 110, 920, 310};
  recorder.stop();
  EXPECT_EQ(recorder.lines(),
            (Lines{k_notepad_acw, u"BTN(LEFT,DOWN,649,519,200)", u"BTN(LEFT,UP,699,599,30)",
                   u"ACW(GETID(\"Untitled - Notepad\",\"Notepad\"),100,100,600,500,0)",
                   u"ACW(GETID(\"Fixture\",\"VeskFixture\"),700,100,200,200,0)", u"BTN(LEFT,CLICK,750,150,400)",
                   u"ACW(0,720,110,0,0,0)"}));
}

TEST_F(LowLevel, OnlyValidTargetsArePlaced) {
  m_world.add(300, u"", u"Shell_TrayWnd", {0, 1040, 1920, 1080});
  m_world.add(301, u"Hidden", u"X", {0, 0, 10, 10}).visible = false;
  m_world.add(302, u"Tip", u"tooltips_class32", {0, 0, 10, 10});
  m_world.add(303, u"Program Manager", u"Progman", {0, 0, 1920, 1080});
  m_world.add(304, u"Far", u"X", {-32000, -32000, -31000, -31000});
  m_world.add(305, u"Small", u"X", {10, 10, 60, 60}).minimised = true;
  for (WindowHandle window : {WindowHandle{300}, WindowHandle{301}, WindowHandle{302}, WindowHandle{303},
                              WindowHandle{304}, WindowHandle{305}, k_launcher, k_stop_form}) {
    m_world.m_foreground = window;
    EXPECT_EQ(record({key('A', false, 200), key('A', true, 30)}), (Lines{u"KBD(VK_A,CLICK,200)"})) << window;
  }
}

TEST_F(LowLevel, TitlePartRules) {
  FakeWindow& window = *m_world.find(k_notepad);
  window.title = u"say \"hi\"\tnow";
  window.class_name = u"WindowsForms10.Window.8.app.0.2bf8098_r6_ad1";
  EXPECT_EQ(record({key('A', false, 200)})[0],
            u"ACW(GETID(\"say <#DBL>hi<#DBL><#TAB>now\",\"WindowsForms10.Window.\"),100,100,500,400,0)");
  window.class_name = u"Afx:400000:8";
  EXPECT_EQ(record({key('A', false, 200)})[0], u"ACW(GETID(\"say <#DBL>hi<#DBL><#TAB>now\"),100,100,500,400,0)");
  window.class_name = u"Notepad";
  RecorderSettings settings;
  settings.not_class_rec = true;
  EXPECT_EQ(record({key('A', false, 200)}, settings)[0],
            u"ACW(GETID(\"say <#DBL>hi<#DBL><#TAB>now\"),100,100,500,400,0)");
}

TEST_F(LowLevel, BadRecordsWriteNothing) {
  EXPECT_TRUE(record({"K,65,x,200", "513,1,2", "", "C,5", "S,61472,100"}).empty());
}

// The clean-up on its own, on lines as the conversion writes them.
Lines cleaned(Lines lines, RecorderSettings settings = {}) {
  clean_up_low_level(lines, settings, {0, 0, 1920, 1080});
  return lines;
}

TEST(LowLevelCleanUp, UnmatchedPressesGoExceptInputMethodKeys) {
  EXPECT_EQ(cleaned({u"BTN(LEFT,DOWN,1,2,3)", u"KBD(VK_KANJI,DOWN,5)", u"KBD(VK_A,DOWN,5)", u"BTN(RIGHT,UP,1,2,3)",
                     u"KBD(VK_B,DOWN,9)"}),
            (Lines{u"KBD(VK_KANJI,DOWN,5)", u"BTN(RIGHT,UP,1,2,3)"}));
}

TEST(LowLevelCleanUp, TheFirstClickGetsItsPlacementFirst) {
  EXPECT_EQ(cleaned({u"MMV(5,5,30)", u"BTN(LEFT,DOWN,1,2,3)", u"BTN(LEFT,UP,9,9,3)", u"ACW(GETID(\"a\"),1,1,5,5,0)"}),
            (Lines{u"MMV(5,5,30)", u"ACW(GETID(\"a\"),1,1,5,5,0)", u"BTN(LEFT,DOWN,1,2,3)", u"BTN(LEFT,UP,9,9,3)",
                   u"ACW(GETID(\"a\"),1,1,5,5,0)"}));
}

TEST(LowLevelCleanUp, MovesBecomePausesOrGo) {
  EXPECT_EQ(cleaned({u"ACW(0,1,1,0,0,0)", u"MMV(5,5,0)", u"MMV(-5000,5,450)", u"MMV(-5000,5,300)",
                     u"MMV(-5000,5,150)", u"MMV(-5000,5,60)", u"MMV(-5000,5,30)", u"MMV(-5000,5,20)",
                     u"MMV(7,7,10)", u"MMV(7,7,30)", u"BTN(LEFT,UP,1,1,5)", u"MMV(8,8,30)", u"MMV(9,9,30)",
                     u"ACW(0,2,2,0,0,0)"}),
            (Lines{u"ACW(0,1,1,0,0,0)", u"SLEEP(0.4)", u"SLEEP(0.2)", u"SLEEP(0.1)", u"SLEEP(0.05)", u"SLEEP(0.02)",
                   u"MMV(7,7,30)", u"BTN(LEFT,UP,1,1,5)", u"ACW(0,2,2,0,0,0)"}));
}

TEST(LowLevelCleanUp, PressesAndReleasesBecomeClicks) {
  EXPECT_EQ(cleaned({u"BTN(LEFT,DOWN,1,1,5)", u"BTN(LEFT,UP,1,1,499)", u"BTN(LEFT,DOWN,1,1,5)",
                     u"BTN(LEFT,UP,1,1,500)", u"BTN(LEFT,DOWN,1,1,5)", u"BTN(LEFT,UP,2,1,5)",
                     u"BTN(RIGHT,DOWN,3,3,7)", u"BTN(LEFT,DOWN,4,4,8)", u"BTN(LEFT,UP,4,4,8)", u"BTN(RIGHT,UP,3,3,9)"}),
            (Lines{u"BTN(LEFT,CLICK,1,1,5)", u"BTN(LEFT,DOWN,1,1,5)", u"BTN(LEFT,UP,1,1,500)",
                   u"BTN(LEFT,DOWN,1,1,5)", u"BTN(LEFT,UP,2,1,5)", u"BTN(RIGHT,CLICK,3,3,7)", u"BTN(LEFT,CLICK,4,4,8)",
                   u"BTN(RIGHT,UP,3,3,9)"}));
}

TEST(LowLevelCleanUp, InputMethodModeKeys) {
  EXPECT_EQ(cleaned({u"KBD(VK_OEM_AUTO,CLICK,5)", u"KBD(VK_OEM_ENLW,CLICK,5)"}), (Lines{u"KBD(VK_KANJI,CLICK,20)"}));
}

TEST(LowLevelCleanUp, TrailingPlacementsGoWithoutExtraMoves) {
  RecorderSettings settings;
  settings.not_extra_mov_rec = true;
  EXPECT_EQ(cleaned({u"ACW(0,1,1,0,0,900)", u"ACW(0,2,2,0,0,0)"}, settings), (Lines{u"ACW(0,1,1,0,0,100)"}));
  // Times beyond what a number holds are left as they are.
  EXPECT_EQ(cleaned({u"KBD(VK_A,CLICK,99999999999999999999)"}, settings), (Lines{u"KBD(VK_A,CLICK,99999999999999999999)"}));
}

}  // namespace
}  // namespace vesk::recorder

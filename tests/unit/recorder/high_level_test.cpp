// The high level, fed with recorded event streams.
#include <gtest/gtest.h>

#include <initializer_list>

#include "app/recorder/high_level.h"
#include "fake_world.h"
#include "support/messages.h"

namespace vesk::recorder {
namespace {

using testing::FakeSpot;
using testing::FakeWorld;
using Lines = std::vector<std::u16string>;

constexpr WindowHandle k_dialog = 100;
constexpr WindowHandle k_other = 200;
constexpr WindowHandle k_menu = 300;
constexpr WindowHandle k_stop_form = 900;
constexpr WindowHandle k_edit = 110;
constexpr WindowHandle k_memo = 111;
const std::u16string k_dialog_id = u"id = GETID(\"Fixture\", \"VeskFixture\", -1)";
const std::u16string k_other_id = u"id = GETID(\"Other\", \"OtherClass\", -1)";

AccessibleInfo named(std::u16string name, std::int32_t role = 10, std::uint32_t state = 0) {
  return AccessibleInfo{true, std::move(name), role, state};
}

ControlInfo control(std::u16string class_name, std::u16string item = u"", ButtonKind button = ButtonKind::none,
                    std::int32_t check = 0) {
  ControlInfo info;
  info.handle = 1;
  info.class_name = std::move(class_name);
  info.number = 1;
  info.item_name = std::move(item);
  info.button = button;
  info.check_state = check;
  return info;
}

class HighLevel : public ::testing::Test {
 protected:
  HighLevel() {
    set_message_language_japanese(false);
    m_world.add(k_dialog, u"Fixture", u"VeskFixture", {100, 100, 500, 500}).caption = {100, 100, 500, 120};
    m_world.add(k_other, u"Other", u"OtherClass", {600, 100, 900, 400});
    // The edit controls: child windows of the dialog that no point finds.
    m_world.add(k_edit, u"", u"Edit", {}).parent = k_dialog;
    m_world.add(k_memo, u"", u"Edit", {}).parent = k_dialog;
    m_world.add(k_stop_form, u"Stop", u"TFTeisi", {1500, 0, 1700, 60}, OwnWindow::stop_form);
    m_world.m_foreground = k_dialog;
    // The dialog's controls, 20 pixels apart from y = 200 on.
    spot(200, named(u"OK", 43), control(u"Button", u"OK", ButtonKind::push));
    spot(220, named(u"Check", 44), control(u"Button", u"Check", ButtonKind::check, 0));
    spot(240, named(u"Check2", 44), control(u"Button", u"Check2", ButtonKind::check, 1));
    spot(260, named(u"Radio", 45), control(u"Button", u"Radio", ButtonKind::radio));
    spot(280, named(u"Fixture"), control(u"ListBox", u"Second entry"));
    spot(300, named(u"Fixture"), control(u"ListBox"));
    spot(320, named(u"Fixture", 42), control(u"Edit"));
    spot(340, named(u"Tri", 44), control(u"Button", u"Tri", ButtonKind::three_state, 1));
    spot(360, named(u"Line1\r\nLine2\nEnd \"q\""), control(u"Static"));
    spot(380, named(u"Page 2", 37), control(u"SysTabControl32"));
    FakeSpot close;
    close.rect = {480, 100, 500, 120};
    close.part = WindowPart::close_button;
    m_world.add_spot(close);
  }

  void spot(std::int32_t y, AccessibleInfo accessible, ControlInfo info) {
    FakeSpot spot;
    spot.rect = {100, y, 500, y + 20};
    spot.accessible = std::move(accessible);
    spot.control = std::move(info);
    m_world.add_spot(spot);
  }

  Lines record(std::initializer_list<std::string> records, int level = 1) {
    m_recorder.start(settings(level));
    for (const std::string& text : records) m_recorder.add_record(text);
    m_recorder.stop();
    return m_recorder.lines();
  }

  static RecorderSettings settings(int level) {
    RecorderSettings result;
    result.rec_level = level;
    return result;
  }

  static std::string click(int x, int y) { return "513," + std::to_string(x) + "," + std::to_string(y) + ",10"; }

  FakeWorld m_world;
  Recorder m_recorder{m_world};
};

TEST_F(HighLevel, ButtonClicksNameTheirWindowOnce) {
  EXPECT_EQ(record({click(150, 205), "514,150,205,10", click(150, 205)}),
            (Lines{k_dialog_id, u"SLEEP(1)", u"CLKITEM(id, \"OK\", CLK_BTN)", u"CLKITEM(id, \"OK\", CLK_BTN)"}));
}

TEST_F(HighLevel, AWindowSeenBeforeGetsNoSecondSleep) {
  EXPECT_EQ(record({click(150, 205), click(700, 150), click(150, 205)}),
            (Lines{k_dialog_id, u"SLEEP(1)", u"CLKITEM(id, \"OK\", CLK_BTN)", k_other_id, u"SLEEP(1)", k_dialog_id,
                   u"CLKITEM(id, \"OK\", CLK_BTN)"}));
}

TEST_F(HighLevel, CheckAndRadioButtonsTellTheStateTheClickLeaves) {
  Lines lines = record({click(150, 225), click(150, 245), click(150, 265), click(150, 345)});
  EXPECT_EQ(lines, (Lines{k_dialog_id, u"SLEEP(1)", u"CLKITEM(id, \"Check\", CLK_BTN, True)",
                          u"CLKITEM(id, \"Check2\", CLK_BTN, False)", u"CLKITEM(id, \"Radio\", CLK_BTN, True)",
                          u"CLKITEM(id, \"Tri\", CLK_BTN, 2)"}));
}

TEST_F(HighLevel, ACheckBoxThatTookTheClickAlreadyTellsTheStateItShows) {
  ControlInfo taken = control(u"Button", u"Quick", ButtonKind::check, 1);
  taken.click_taken = true;
  spot(400, named(u"Quick", 44), taken);
  EXPECT_EQ(record({click(150, 405)}).back(), u"CLKITEM(id, \"Quick\", CLK_BTN, True)");
}

TEST_F(HighLevel, ListEntriesAndTabs) {
  Lines lines = record({click(150, 285), click(150, 305), "516,150,385,10"});
  EXPECT_EQ(lines, (Lines{k_dialog_id, u"SLEEP(1)", u"CLKITEM(id, \"Second entry\", CLK_LIST)",
                          u"CLKITEM(id, ItemName, CLK_LIST) // Mend ItemName by yourself.",
                          u"CLKITEM(id, \"Page 2\", CLK_TAB or CLK_RIGHTCLK)"}));
}

TEST_F(HighLevel, ItemNamesWithLineBreaksAndQuotes) {
  EXPECT_EQ(record({click(150, 365)}).back(),
            u"CLKITEM(id, \"Line1<#CR>Line2\"+CHR(10)+\"End <#DBL>q<#DBL>\", CLK_ACC)");
}

TEST_F(HighLevel, ADoubleClickStandsForItsFirstClick) {
  EXPECT_EQ(record({click(150, 285), "514,150,285,10", "515,150,285,10"}),
            (Lines{k_dialog_id, u"SLEEP(1)", u"CLKITEM(id, \"Second entry\", CLK_LIST or CLK_DBLCLK)"}));
}

TEST_F(HighLevel, TypingIsReadBackFromTheEditAtTheNextClick) {
  m_recorder.start(settings(1));
  m_recorder.add_record(click(150, 325));  // into the edit: no line of its own
  m_world.m_focus = FocusedEdit{k_edit, k_dialog, 1, false};
  m_world.m_edit_texts[k_edit] = u"old";
  m_recorder.add_record("K,72,0,10");
  m_world.m_edit_texts[k_edit] = u"hello \"you\"";
  m_recorder.add_record("K,72,2147483648,10");
  m_recorder.add_record(click(700, 150));  // the text is the dialog's, not the other window's
  m_recorder.stop();
  EXPECT_EQ(m_recorder.lines(), (Lines{k_dialog_id, u"SLEEP(1)", u"SENDSTR(id, \"hello <#DBL>you<#DBL>\", 1, True)",
                                       k_other_id}));
}

TEST_F(HighLevel, TypingTheEditTookBeforeItsKeyWasReadIsWrittenButATabAloneIsNot) {
  m_recorder.start(settings(1));
  m_recorder.add_record(click(150, 325));
  m_world.m_focus = FocusedEdit{k_edit, k_dialog, 1, false};
  // The program has the keys already when their records are read.
  m_world.m_edit_texts[k_edit] = u"ab";
  m_recorder.add_record("K,65,0,10");
  m_recorder.add_record("K,65,2147483648,10");
  m_recorder.add_record("K,66,0,10");
  m_recorder.add_record(click(700, 150));
  m_recorder.add_record(click(150, 325));
  m_recorder.add_record("K,9,0,10");
  m_recorder.add_record("K,9,2147483648,10");
  m_recorder.add_record(click(700, 150));
  m_recorder.stop();
  EXPECT_EQ(m_recorder.lines(), (Lines{k_dialog_id, u"SLEEP(1)", u"SENDSTR(id, \"ab\", 1, True)", k_other_id,
                                       u"SLEEP(1)", k_dialog_id, k_other_id}));
}

TEST_F(HighLevel, TypingIntoAMultiLineEditUntilTheStop) {
  m_recorder.start(settings(1));
  m_world.m_focus = FocusedEdit{k_memo, k_dialog, 2, true};
  m_recorder.add_record("K,65,0,10");
  m_world.m_edit_texts[k_memo] = std::u16string(300, u'x') + u"\r\n";
  m_recorder.stop();
  EXPECT_EQ(m_recorder.lines(),
            (Lines{k_dialog_id, u"SLEEP(1)",
                   u"SENDSTR(id, \"" + std::u16string(300, u'x') + u"<#CR>\", 2, True, True) // 255 characters or more"}));
}

TEST_F(HighLevel, KeysThatChangeNothingWriteNoText) {
  m_world.m_focus = FocusedEdit{k_edit, k_dialog, 1, false};
  m_world.m_edit_texts[k_edit] = u"same";
  EXPECT_EQ(record({"K,37,16777216,10", "K,37,2147483648,10", click(150, 205)}),
            (Lines{k_dialog_id, u"SLEEP(1)", u"CLKITEM(id, \"OK\", CLK_BTN)"}));
}

TEST_F(HighLevel, SystemCommandsAndTitleBarButtons) {
  // The close button's click and the system command it sends are one line.
  EXPECT_EQ(record({"S,61472,200", click(490, 110), "S,61536,100"}),
            (Lines{k_other_id, u"SLEEP(1)", u"CTRLWIN(id, MIN)", k_dialog_id, u"SLEEP(1)", u"CTRLWIN(id, CLOSE)"}));
}

TEST_F(HighLevel, MovingAWindowByItsTitleBar) {
  m_recorder.start(settings(1));
  m_recorder.add_record(click(300, 110));
  m_world.find(k_dialog)->rect = {150, 130, 550, 530};
  m_recorder.add_record("514,350,140,10");
  m_recorder.stop();
  EXPECT_EQ(m_recorder.lines(), (Lines{k_dialog_id, u"SLEEP(1)", u"ACW(id, 150, 130, 400, 400)"}));
}

class HighLevelMenus : public HighLevel {
 protected:
  HighLevelMenus() {
    m_world.add(k_menu, u"", u"#32768", {120, 120, 300, 200});
    FakeSpot bar;
    bar.rect = {100, 120, 120, 140};
    bar.part = WindowPart::menu_bar;
    bar.accessible = named(u"Fixture");
    m_world.add_spot(bar);
    FakeSpot item;
    item.rect = {120, 140, 300, 160};
    item.accessible = named(u"Open", 12);
    m_world.add_spot(item);
  }
};

TEST_F(HighLevelMenus, AMenuCommandReplacesTheClicksThroughTheMenu) {
  EXPECT_EQ(record({click(150, 205), click(110, 130), click(200, 150), "C,40001"}),
            (Lines{u"DEF_DLL PostMessageA(Hwnd,Long,Long,Dword):Bool:user32", u"WM_COMMAND = $111", k_dialog_id,
                   u"SLEEP(1)", u"CLKITEM(id, \"OK\", CLK_BTN)", u"PostMessageA(IDTOHND(id), WM_COMMAND, 40001, 0)"}));
}

TEST_F(HighLevelMenus, AMenuLeftWithoutACommandKeepsItsClicks) {
  EXPECT_EQ(record({click(110, 130), click(200, 150)}),
            (Lines{k_dialog_id, u"SLEEP(1)", u"ClkItem(id, MenuName, CLK_ACC or CLK_BACK) // Mend MenuName by yourself.",
                   u"CLKITEM(id, \"Open\", CLK_MENU, True)"}));
}

TEST_F(HighLevelMenus, AtLevelTwoTheCommandIsACommentBesideTheClicks) {
  Lines lines = record({click(200, 150), "C,40001"}, 2);
  EXPECT_EQ(lines, (Lines{u"DEF_DLL PostMessageA(Hwnd,Long,Long,Dword):Bool:user32", u"WM_COMMAND = $111",
                          k_dialog_id, u"SLEEP(1)", u"CLKITEM(id, \"Open\", CLK_MENU, True)",
                          u"// PostMessageA(IDTOHND(id), WM_COMMAND, 40001, 0)"}));
}

TEST_F(HighLevelMenus, AMenuCommandByKeyboard) {
  EXPECT_EQ(record({"K,18,0,10", "K,70,0,10", "C,40002"}),
            (Lines{u"DEF_DLL PostMessageA(Hwnd,Long,Long,Dword):Bool:user32", u"WM_COMMAND = $111", k_dialog_id,
                   u"PostMessageA(IDTOHND(id), WM_COMMAND, 40002, 0)"}));
}

TEST_F(HighLevelMenus, AComboListIsNoMenu) {
  m_world.add(310, u"", u"ComboLBox", {120, 400, 300, 480});
  FakeSpot entry;
  entry.rect = {120, 400, 300, 480};
  entry.control = control(u"ComboLBox", u"Blue");
  m_world.add_spot(entry);
  EXPECT_EQ(record({click(150, 205), click(150, 450), "C,40001"}),
            (Lines{u"DEF_DLL PostMessageA(Hwnd,Long,Long,Dword):Bool:user32", u"WM_COMMAND = $111", k_dialog_id,
                   u"SLEEP(1)", u"CLKITEM(id, \"OK\", CLK_BTN)", u"CLKITEM(id, \"Blue\", CLK_LIST)",
                   u"PostMessageA(IDTOHND(id), WM_COMMAND, 40001, 0)"}));
}

TEST_F(HighLevel, MdiChildrenAreNamedWithTheirFrame) {
  testing::FakeWindow& child = m_world.add(150, u"Doc1", u"MdiChild", {700, 150, 800, 250});
  child.parent = k_other;
  child.mdi_child = true;
  EXPECT_EQ(record({click(750, 200)}), (Lines{u"id = GETID(\"Other\", \"OtherClass\", -1, \"Doc1\")"}));
}

TEST_F(HighLevel, TheStopFormAndTrailingLinesAreNotRecorded) {
  m_world.add(400, u"", u"Shell_TrayWnd", {0, 1040, 1920, 1080});
  EXPECT_EQ(record({click(150, 205), click(1600, 30)}), (Lines{k_dialog_id, u"SLEEP(1)", u"CLKITEM(id, \"OK\", CLK_BTN)"}));
  EXPECT_EQ(record({click(150, 205), click(10, 1050)}), (Lines{k_dialog_id, u"SLEEP(1)", u"CLKITEM(id, \"OK\", CLK_BTN)"}));
}

TEST(HighLevelCleanUp, TrailingLauncherLinesGo) {
  Lines lines{u"id = GETID(\"a\", \"b\", -1)", u"CLKITEM(id, \"x\", CLK_BTN)", u"SLEEP(1)",
              u"CLKITEM(ID, \"Recding...\", CLK_TOOLBAR)", u"id = GETID(\"\", \"Shell_TrayWnd\", -1)"};
  set_message_language_japanese(false);
  clean_up_high_level(lines);
  EXPECT_EQ(lines, (Lines{u"id = GETID(\"a\", \"b\", -1)", u"CLKITEM(id, \"x\", CLK_BTN)"}));
}

}  // namespace
}  // namespace vesk::recorder

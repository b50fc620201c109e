// The launch menu's entries in the settings file, their captions, the
// popup place and how an entry's command runs.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "app/host/launch_menu.h"
#include "support/utf.h"

namespace vesk::host {
namespace {

// Each test gets a fresh folder, named after the test, with an "app" folder inside it and a
// settings file built over both folders.
class LaunchMenuTest : public ::testing::Test {
 protected:
  LaunchMenuTest() {
    // Clears anything an earlier run of the same test left behind, so the settings file starts out
    // empty.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir / "app");
    settings.set_retry_pause_ms(0);
  }
  ~LaunchMenuTest() override { std::filesystem::remove_all(dir); }

  // The folder of this test, named before the settings that live in it.
  static std::filesystem::path test_dir() {
    const char* name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    return std::filesystem::temp_directory_path() / (std::string("vesk-launch-") + name);
  }

  // dir must stay declared above settings: members are initialised in declaration order, and
  // settings reads dir while it is being built.
  std::filesystem::path dir = test_dir();
  SettingsFile settings{{utf8_to_utf16(dir.string()), u"VESK.INI", utf8_to_utf16((dir / "app").string())}};
};

// Entries run from 1 up to the highest numbered T key. The missing T2 leaves entries[1] with an
// empty title, and S5 has no T5, so it adds nothing. The sub-items under entry 3 work the same
// way: C1 is missing, so items[0] is empty. Item C2 has no P key of its own, but it still runs
// separately because P3=1 is set on its parent.
TEST_F(LaunchMenuTest, EntriesReachTheLastTitleAndSubMenusShareTheirParentsProcessFlag) {
  settings.write(k_launch_section, u"T1", u"Notes");
  settings.write(k_launch_section, u"S1", u"notepad.exe");
  settings.write(k_launch_section, u"T3", u"Jobs");
  settings.write(k_launch_section, u"P3", u"1");
  settings.write(k_launch_section, u"T3-C2", u"Second");
  settings.write(k_launch_section, u"S3-C2", u"b.vsk");
  settings.write(k_launch_section, u"S5", u"no title, so not an entry");
  std::vector<LaunchEntry> entries = load_launch_menu(settings);
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].command, u"notepad.exe");
  EXPECT_TRUE(entries[1].title.empty());
  EXPECT_TRUE(entries[2].is_sub_menu());
  ASSERT_EQ(entries[2].items.size(), 2u);
  EXPECT_TRUE(entries[2].items[0].title.empty());
  EXPECT_EQ(entries[2].items[1].command, u"b.vsk");
  EXPECT_TRUE(entries[2].items[1].separate_process);
}

// Saving removes the old T9/S9 keys, but Position is not an entry key and survives. The item under
// "Sub" reads back with its own separate_process flag set.
TEST_F(LaunchMenuTest, SavingWritesTheEntriesAnewAndKeepsThePosition) {
  settings.write(k_launch_section, u"Position", u"-1,-1");
  settings.write(k_launch_section, u"T9", u"old");
  settings.write(k_launch_section, u"S9", u"old.vsk");
  LaunchEntry sub{u"Sub", u"", true, {{u"Item", u"i.vsk", true, {}}}};
  ASSERT_TRUE(save_launch_menu(settings, {{u"One", u"one.vsk", false, {}}, sub}));
  EXPECT_EQ(settings.read(k_launch_section, u"Position"), u"-1,-1");
  EXPECT_EQ(settings.read(k_launch_section, u"T9"), u"");
  std::vector<LaunchEntry> back = load_launch_menu(settings);
  ASSERT_EQ(back.size(), 2u);
  EXPECT_EQ(back[0].title, u"One");
  EXPECT_FALSE(back[0].separate_process);
  ASSERT_EQ(back[1].items.size(), 1u);
  EXPECT_EQ(back[1].items[0].command, u"i.vsk");
  EXPECT_TRUE(back[1].items[0].separate_process);
}

// Entry n uses access character n-1 for n from 1 to 10. From 11 on it uses the letters, so 35 is
// 'A' plus 24, which is 'Y'.
TEST(LaunchCaption, AccessCharactersRunFromZeroToNineThenAToY) {
  EXPECT_EQ(launch_caption(1, u"a"), u"&0. a");
  EXPECT_EQ(launch_caption(10, u"a"), u"&9. a");
  EXPECT_EQ(launch_caption(11, u"a"), u"&A. a");
  EXPECT_EQ(launch_caption(35, u"a"), u"&Y. a");
}

// A negative pair means the cursor, and an all-zero, empty or non-numeric pair means the screen
// centre. Any other pair is a point, and one negative coordinate, as in "-5,40", still gives a
// point.
TEST(PopupPlace, NegativeMeansTheCursorZeroOrUnreadableTheCentre) {
  EXPECT_EQ(read_popup_place(u"-1,-1").kind, PopupPlace::Cursor);
  EXPECT_EQ(read_popup_place(u"0,0").kind, PopupPlace::Centre);
  EXPECT_EQ(read_popup_place(u"").kind, PopupPlace::Centre);
  EXPECT_EQ(read_popup_place(u"x,y").kind, PopupPlace::Centre);
  PopupPlace at = read_popup_place(u"-5,40");
  EXPECT_EQ(at.kind, PopupPlace::Point);
  EXPECT_EQ(at.x, -5);
  EXPECT_EQ(at.y, 40);
}

// The launch context checks files against two in-memory sets instead of the disk. files holds
// paths that exist, and on_path holds names the system would find on its own.
class LaunchPlanTest : public ::testing::Test {
 protected:
  LaunchPlanTest() {
    context.folders = {u"C:\\vesk", u"D:\\work", false};
    context.program_file = u"C:\\vesk\\vesk.exe";
    // The lambdas capture this, so they read the sets when plan_launch calls them, not when the
    // fixture is built.
    context.file_exists = [this](std::u16string_view p) { return files.count(std::u16string(p)) > 0; };
    context.program_exists = [this](std::u16string_view p) { return on_path.count(std::u16string(p)) > 0; };
  }
  LaunchPlan plan(std::u16string_view command, bool separate = false) { return plan_launch(command, separate, context); }

  std::set<std::u16string> files{u"C:\\vesk\\tool.exe", u"C:\\vesk\\job.vsk", u"D:\\work\\bin\\run.exe"};
  std::set<std::u16string> on_path{u"notepad.exe"};
  LaunchContext context;
};

TEST_F(LaunchPlanTest, ProgramsRunWhenTheirExeIsFoundAndAreRefusedWhenNot) {
  EXPECT_EQ(plan(u"  ").kind, LaunchKind::Nothing);
  // A bare name of a file in the program folder is taken from there.
  LaunchPlan tool = plan(u"tool.exe");
  EXPECT_EQ(tool.kind, LaunchKind::Program);
  EXPECT_EQ(tool.command, u"\"C:\\vesk\\tool.exe\"");
  EXPECT_EQ(plan(u" notepad.exe a.txt ").command, u"notepad.exe a.txt");
  // A relative path is looked up under the second folder, D:\work. It comes back quoted, and the
  // arguments are kept after it.
  LaunchPlan relative = plan(u"bin\\run.exe -x");
  EXPECT_EQ(relative.kind, LaunchKind::Program);
  EXPECT_EQ(relative.command, u"\"D:\\work\\bin\\run.exe\" -x");
  // A program that is not found keeps its command exactly as typed, which lets the refusal show
  // what was written. The extension check ignores case, so ".EXE" counts.
  LaunchPlan missing = plan(u"C:\\nowhere\\gone.EXE /q");
  EXPECT_EQ(missing.kind, LaunchKind::ExeNotFound);
  EXPECT_EQ(missing.command, u"C:\\nowhere\\gone.EXE /q");
  EXPECT_EQ(plan(u"ghost.exe").kind, LaunchKind::ExeNotFound);
  EXPECT_EQ(plan(u"\"C:\\nowhere\\x y.exe\" a").kind, LaunchKind::ExeNotFound);
  // Without ".EXE" the command is handed to the system as it is.
  EXPECT_EQ(plan(u"C:\\docs\\a.txt").kind, LaunchKind::Program);
}

TEST_F(LaunchPlanTest, ScriptsRunHereOrInANewProcessOfTheProgram) {
  LaunchPlan here = plan(u"job.vsk p1 -R2");
  EXPECT_EQ(here.kind, LaunchKind::Script);
  EXPECT_EQ(here.command, u"job.vsk p1 -R2");
  // A separate script becomes a command line for the program file. Its path is resolved against
  // the program folder, C:\vesk, and not D:\work, and quoted arguments pass through unchanged.
  LaunchPlan apart = plan(u".\\sub\\x.VSK \"a b\" c", true);
  EXPECT_EQ(apart.kind, LaunchKind::SeparateScript);
  EXPECT_EQ(apart.command, u"\"C:\\vesk\\vesk.exe\" \"C:\\vesk\\sub\\x.VSK\" \"a b\" c");
}

}  // namespace
}  // namespace vesk::host

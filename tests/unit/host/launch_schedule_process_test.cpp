// The launch menu and the schedules of a running launcher: the menu popped
// by its hot key at its place, entries that run scripts here or in a
// process of their own, a program that is missing, and a window rule that
// fires for windows that appear after start-up. Each test runs a copy of
// vesk.exe in a folder of its own, beside its own settings file.
#ifdef _WIN32
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "process_windows.h"

namespace {

using vesk_test::text_of_children;
using vesk_test::top_window_of;

// Whether [condition] came true within [seconds].
template <class Condition>
bool soon(Condition condition, int seconds = 20) {
  return vesk_test::eventually(condition, seconds);
}

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr WPARAM k_launch_menu_hot_key = 9878;

// A launcher in a folder of its own: its program is a copy of vesk.exe,
// its settings the file VESK.INI written beside it.
class LauncherTest : public ::testing::Test {
 protected:
  LauncherTest() {
    const char* name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    dir = fs::temp_directory_path() / (std::string("vesk-launch-") + name);
    fs::remove_all(dir);
    fs::create_directories(dir);
    fs::copy_file(fs::path(VESK_HOST_DIR "/vesk.exe"), dir / "vesk.exe");
  }
  ~LauncherTest() override {
    stop();
    std::error_code ignored;
    fs::remove_all(dir, ignored);
  }

  void settings(const std::string& text) { std::ofstream(dir / "VESK.INI", std::ios::binary) << text; }
  // A script that adds 1 to key N of section RUN in [counter].ini.
  std::string counting_script(const std::string& name, const std::string& counter) {
    std::string ini = (dir / (counter + ".ini")).string();
    std::ofstream(dir / name, std::ios::binary)
        << "N = READINI(\"RUN\", \"N\", \"" << ini << "\")\r\nIF N = \"\" THEN N = 0\r\n"
        << "WRITEINI(\"RUN\", \"N\", VAL(N) + 1, \"" << ini << "\")\r\n";
    return (dir / name).string();
  }
  std::string count(const std::string& counter) const {
    std::ifstream in(dir / (counter + ".ini"), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    size_t at = text.str().find("N=");
    if (at == std::string::npos) return "";
    std::string n = text.str().substr(at + 2);
    return n.substr(0, n.find_first_of("\r\n"));
  }

  // Starts the launcher and waits for its bar.
  HWND start() {
    std::wstring command = L"\"" + (dir / "vesk.exe").wstring() + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    EXPECT_TRUE(CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, dir.wstring().c_str(),
                               &startup, &launcher));
    return wait(L"TFOya");
  }
  HWND wait(const wchar_t* klass, int seconds = 20) { return vesk_test::wait_window(launcher, klass, seconds); }
  // Pops the launch menu up as its hot key does; a launcher that is still
  // ending a run ignores the key, so it is pressed again.
  HWND pop_menu(HWND bar) {
    for (int tries = 0; tries < 10; ++tries) {
      PostMessageW(bar, WM_HOTKEY, k_launch_menu_hot_key, 0);
      if (HWND menu = wait(L"#32768", 2)) return menu;
    }
    return nullptr;
  }
  // Whether the cursor, put at [x], [y], is still there a moment later.
  static bool cursor_stays_at(int x, int y) {
    return soon([&] {
      SetCursorPos(x, y);
      Sleep(100);  // a pointer move still on its way would arrive meanwhile
      POINT p{};
      return GetCursorPos(&p) && p.x == x && p.y == y;
    });
  }
  // Types the access characters [path] into the menu, one level each.
  static void choose(HWND menu, const std::string& path) {
    for (char c : path) {
      PostMessageW(menu, WM_CHAR, static_cast<WPARAM>(c), 0);
      std::this_thread::sleep_for(100ms);
    }
  }
  // Closes the launcher through its bar (hidden while a run ends) and
  // waits for its end.
  void stop() {
    if (!launcher.hProcess) return;
    if (HWND bar = top_window_of(launcher.dwProcessId, L"TFOya", true)) PostMessageW(bar, WM_CLOSE, 0, 0);
    if (WaitForSingleObject(launcher.hProcess, 20000) != WAIT_OBJECT_0) TerminateProcess(launcher.hProcess, 99);
    CloseHandle(launcher.hProcess);
    CloseHandle(launcher.hThread);
    launcher = {};
  }

  fs::path dir;
  PROCESS_INFORMATION launcher{};
};

TEST_F(LauncherTest, TheLaunchMenuPopsUpAtTheCursorOrAtTheScreenCentre) {
  settings("[LUNCHMENU]\r\nPosition=-1,-1\r\nT1=One\r\nS1=one.vsk\r\n");
  // The pointer is put in place before the launcher starts and again once
  // it waits for input: a window that appears under the pointer may still
  // report where an earlier test left it.
  ASSERT_TRUE(cursor_stays_at(300, 200));
  HWND bar = start();
  ASSERT_NE(bar, nullptr);
  WaitForInputIdle(launcher.hProcess, 5000);
  ASSERT_TRUE(cursor_stays_at(300, 200));
  HWND menu = pop_menu(bar);
  ASSERT_NE(menu, nullptr);
  RECT r;
  GetWindowRect(menu, &r);
  EXPECT_EQ(r.left, 300);
  EXPECT_EQ(r.top, 200);
  PostMessageW(menu, WM_KEYDOWN, VK_ESCAPE, 0);
  ASSERT_TRUE(soon([&] { return !IsWindowVisible(menu); }));
  stop();

  settings("[LUNCHMENU]\r\nPosition=0,0\r\nT1=One\r\nS1=one.vsk\r\n");
  bar = start();
  ASSERT_NE(bar, nullptr);
  menu = pop_menu(bar);
  ASSERT_NE(menu, nullptr);
  GetWindowRect(menu, &r);
  int cx = GetSystemMetrics(SM_CXSCREEN) / 2, cy = GetSystemMetrics(SM_CYSCREEN) / 2;
  EXPECT_LE(std::abs((r.left + r.right) / 2 - cx), 2) << r.left << "-" << r.right;
  EXPECT_LE(std::abs((r.top + r.bottom) / 2 - cy), 2) << r.top << "-" << r.bottom;
  PostMessageW(menu, WM_KEYDOWN, VK_ESCAPE, 0);
}

TEST_F(LauncherTest, AnEntryWhoseProgramIsMissingSaysSoAndStartsNothing) {
  std::string missing = (dir / "gone.exe").string();
  settings("[LUNCHMENU]\r\nT1=Gone\r\nS1=" + missing + " /x\r\n");
  HWND bar = start();
  ASSERT_NE(bar, nullptr);
  HWND menu = pop_menu(bar);
  ASSERT_NE(menu, nullptr);
  choose(menu, "0");
  HWND refusal = wait(L"TFmsgDlg");
  ASSERT_NE(refusal, nullptr);
  std::wstring expected = L"EXE Not Found :" + (dir / "gone.exe").wstring() + L" /x";
  EXPECT_NE(text_of_children(refusal).find(expected), std::wstring::npos) << text_of_children(refusal);
  PostMessageW(refusal, WM_COMMAND, IDOK, 0);
  ASSERT_TRUE(soon([&] { return !IsWindowVisible(refusal); }));
  // Nothing else was started: the launcher is idle again.
  HWND again = pop_menu(bar);
  ASSERT_NE(again, nullptr);
  PostMessageW(again, WM_KEYDOWN, VK_ESCAPE, 0);
}

TEST_F(LauncherTest, ScriptEntriesRunInTheLauncherOrInAProcessOfTheirOwn) {
  std::string here = counting_script("here.vsk", "here");
  std::string apart = counting_script("apart.vsk", "apart");
  settings("[LUNCHMENU]\r\nPosition=0,0\r\nT1=Here\r\nS1=" + here + "\r\nT2=Sub\r\nP2=1\r\nT2-C1=Apart\r\nS2-C1=" +
           apart + "\r\n");
  HWND bar = start();
  ASSERT_NE(bar, nullptr);
  HWND menu = pop_menu(bar);
  ASSERT_NE(menu, nullptr);
  choose(menu, "0");
  EXPECT_TRUE(soon([&] { return count("here") == "1"; })) << count("here");
  // The launcher is idle again once its bar is back.
  ASSERT_NE(wait(L"TFOya"), nullptr);
  menu = pop_menu(bar);
  ASSERT_NE(menu, nullptr);
  choose(menu, "10");
  EXPECT_TRUE(soon([&] { return count("apart") == "1"; })) << count("apart");
  EXPECT_EQ(count("here"), "1");
}

// A visible window of this process with [title].
struct TestWindow {
  explicit TestWindow(const wchar_t* title)
      : window(CreateWindowExW(WS_EX_TOOLWINDOW, L"STATIC", title, WS_POPUP | WS_VISIBLE, 10, 10, 120, 40, nullptr,
                               nullptr, GetModuleHandleW(nullptr), nullptr)) {}
  ~TestWindow() { DestroyWindow(window); }
  HWND window;
};

TEST_F(LauncherTest, AWindowRuleFiresForWindowsThatAppearAfterStartUpOnly) {
  std::string started = counting_script("started.vsk", "started");
  std::string fired = counting_script("fired.vsk", "fired");
  settings("[SCHEDULE]\r\nMaxNumber=40\r\nS1=" + fired + "\r\nM1=win<#COLON>VeskTrigger<#COLON>\r\nS2=" + started +
           "\r\nM2=STARTS\r\n");
  TestWindow before(L"VeskTrigger before");
  HWND bar = start();
  ASSERT_NE(bar, nullptr);
  // The start-up slot runs on the tick after the first, which recorded the
  // windows already open.
  ASSERT_TRUE(soon([&] { return count("started") == "1"; })) << count("started");
  ASSERT_NE(wait(L"TFOya"), nullptr);
  EXPECT_EQ(count("fired"), "");
  {
    TestWindow after(L"VeskTrigger after");
    EXPECT_TRUE(soon([&] { return count("fired") == "1"; })) << count("fired");
  }
  TestWindow again(L"VeskTrigger again");
  EXPECT_TRUE(soon([&] { return count("fired") == "2"; })) << count("fired");
  EXPECT_EQ(count("started"), "1");
}

}  // namespace
#endif

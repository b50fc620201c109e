// The launcher driven from the desktop: its hot keys pressed through
// SendInput, the notification-area icon, the options dialog and a hot key
// that another program holds. Each test runs a copy of vesk.exe in its own
// folder, so that its settings file is its own.
#ifdef _WIN32
#include <windows.h>
#include <shellapi.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

template <class Condition>
bool eventually(Condition condition, std::chrono::milliseconds limit = 20s) {
  auto until = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(50ms);
  }
  return true;
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::wstring text_of(HWND window) {
  wchar_t text[4096] = {};
  SendMessageTimeoutW(window, WM_GETTEXT, 4096, reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG, 2000, nullptr);
  return text;
}

// Presses [keys] down in order and lets them go in reverse order; with
// [hold] the keys stay down until release() is called.
struct Keys {
  std::vector<WORD> keys;
  void press() const {
    for (WORD k : keys) send(k, 0);
  }
  void release() const {
    for (auto k = std::rbegin(keys); k != std::rend(keys); ++k) send(*k, KEYEVENTF_KEYUP);
  }
  void tap() const {
    press();
    release();
  }
  static void send(WORD key, DWORD flags) {
    INPUT input{};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = key;
    input.ki.dwFlags = flags;
    SendInput(1, &input, sizeof input);
  }
};

class LauncherUiTest : public ::testing::Test {
 protected:
  LauncherUiTest() {
    const char* name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    dir = fs::temp_directory_path() / (std::string("vesk-ui-") + name);
    fs::remove_all(dir);
    fs::create_directories(dir);
    fs::copy_file(fs::path(VESK_HOST_DIR "/vesk.exe"), dir / "vesk.exe");
  }
  ~LauncherUiTest() override {
    if (launcher.hProcess) {
      if (WaitForSingleObject(launcher.hProcess, 0) == WAIT_TIMEOUT) TerminateProcess(launcher.hProcess, 99);
      CloseHandle(launcher.hProcess);
      CloseHandle(launcher.hThread);
    }
    std::error_code ignored;
    fs::remove_all(dir, ignored);
  }

  void settings(const std::string& lines) { std::ofstream(dir / "VESK.INI", std::ios::binary) << "[SET]\r\n" << lines; }
  std::string settings_text() const { return read_file(dir / "VESK.INI"); }
  std::string log() const { return read_file(dir / "run.log"); }

  // A script that says it started and then waits for a stop.
  std::wstring waiting_script() {
    fs::path path = dir / "wait.vsk";
    std::ofstream(path, std::ios::binary) << "OPTION LOGPATH=\"" << (dir / "run.log").string()
                                          << "\", LOGFILE=2\r\nPRINT \"started\"\r\nSLEEP(60)\r\nPRINT \"end\"\r\n";
    return path.wstring();
  }

  // Starts the copy with [arguments] and waits for its bar; nothing when
  // it never showed.
  HWND start(const std::wstring& arguments) {
    std::wstring command = L"\"" + (dir / "vesk.exe").wstring() + L"\" " + arguments;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    EXPECT_TRUE(CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, dir.wstring().c_str(),
                               &startup, &launcher));
    WaitForInputIdle(launcher.hProcess, 20000);
    eventually([&] { return (bar = window(L"TFOya", false)) != nullptr; });
    return bar;
  }
  // The top-level window of class [klass] of the launcher (visible ones
  // only, unless [hidden_too]).
  HWND window(const wchar_t* klass, bool hidden_too = false) const {
    for (HWND w = FindWindowExW(nullptr, nullptr, klass, nullptr); w; w = FindWindowExW(nullptr, w, klass, nullptr)) {
      DWORD pid = 0;
      GetWindowThreadProcessId(w, &pid);
      if (pid == launcher.dwProcessId && (hidden_too || IsWindowVisible(w))) return w;
    }
    return nullptr;
  }
  bool visible(const wchar_t* klass) const { return window(klass) != nullptr; }
  int finish() {
    PostMessageW(bar, WM_CLOSE, 0, 0);
    if (WaitForSingleObject(launcher.hProcess, 30000) != WAIT_OBJECT_0) return -1;
    DWORD code = 0;
    GetExitCodeProcess(launcher.hProcess, &code);
    return static_cast<int>(code);
  }

  fs::path dir;
  PROCESS_INFORMATION launcher{};
  HWND bar = nullptr;
};

const Keys k_alt_f1{{VK_MENU, VK_F1}}, k_alt_f2{{VK_MENU, VK_F2}}, k_tray{{VK_CONTROL, VK_MENU, 'W'}};

TEST_F(LauncherUiTest, PlayKeyStartsAfterReleaseThenPausesAndContinuesAndStopKeyEndsTheRun) {
  ASSERT_NE(start(L"/l \"" + waiting_script() + L"\""), nullptr);
  ASSERT_TRUE(eventually([&] { return IsWindowEnabled(GetDlgItem(bar, 102)) != FALSE; }));
  k_alt_f1.press();
  // While ALT and F1 are held the launcher waits (at most about 3 s).
  std::this_thread::sleep_for(800ms);
  EXPECT_TRUE(visible(L"TFOya")) << "the run started before the keys were released";
  EXPECT_EQ(log(), "");
  k_alt_f1.release();
  ASSERT_TRUE(eventually([&] { return log() == "started\r\n"; })) << log();
  HWND stop = window(L"TFTeisi");
  ASSERT_NE(stop, nullptr);
  k_alt_f1.tap();
  EXPECT_TRUE(eventually([&] { return text_of(stop) == L"Pause...wait.vsk"; })) << text_of(stop);
  k_alt_f1.tap();
  EXPECT_TRUE(eventually([&] { return text_of(stop) == L"wait.vsk"; })) << text_of(stop);
  k_alt_f2.tap();
  EXPECT_TRUE(eventually([&] { return visible(L"TFOya"); })) << "the stop key ends the run";
  EXPECT_EQ(log(), "started\r\n");
  EXPECT_EQ(finish(), 0);
}

// Whether the shell holds the launcher's icon: modifying an icon that is
// not there fails. Wine's tray draws its icons without a window of their
// own, so the double click is sent as the icon's callback message.
bool icon_shown(HWND bar) {
  NOTIFYICONDATAW data{};
  data.cbSize = sizeof data;
  data.hWnd = bar;
  data.uID = 1;
  return Shell_NotifyIconW(NIM_MODIFY, &data) != FALSE;
}

void double_click_icon(HWND bar) { PostMessageW(bar, WM_APP + 6, 1, WM_LBUTTONDBLCLK); }

TEST_F(LauncherUiTest, TrayKeyHidesTheBarIntoTheTrayAndADoubleClickOnTheIconBringsItBack) {
  ASSERT_TRUE(eventually([] { return FindWindowW(L"Shell_TrayWnd", nullptr) != nullptr; }, 30s));
  ASSERT_NE(start(L""), nullptr);
  k_tray.tap();
  ASSERT_TRUE(eventually([&] { return !IsWindowVisible(bar); }));
  ASSERT_TRUE(eventually([&] { return icon_shown(bar); }));
  double_click_icon(bar);
  EXPECT_TRUE(eventually([&] { return IsWindowVisible(bar) != FALSE; }));
  EXPECT_TRUE(eventually([&] { return !icon_shown(bar); })) << "the icon is removed";

  // Closed in the tray, the launcher starts in the tray next time.
  k_tray.tap();
  ASSERT_TRUE(eventually([&] { return !IsWindowVisible(bar); }));
  EXPECT_EQ(finish(), 0);
  EXPECT_NE(settings_text().find("TaskTrayStart=1"), std::string::npos) << settings_text();
  CloseHandle(launcher.hProcess);
  CloseHandle(launcher.hThread);
  launcher = {};
  std::wstring command = L"\"" + (dir / "vesk.exe").wstring() + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  ASSERT_TRUE(CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, dir.wstring().c_str(),
                             &startup, &launcher));
  ASSERT_TRUE(eventually([&] { return (bar = window(L"TFOya", true)) != nullptr && icon_shown(bar); }));
  EXPECT_FALSE(IsWindowVisible(bar));
  k_tray.tap();
  EXPECT_TRUE(eventually([&] { return IsWindowVisible(bar) != FALSE; }));
  EXPECT_EQ(finish(), 0);
  EXPECT_NE(settings_text().find("TaskTrayStart=0"), std::string::npos) << settings_text();
}

TEST_F(LauncherUiTest, TheOptionsDialogWritesTheSettingsAndTheNewPlayKeyWorks) {
  ASSERT_NE(start(L"/l \"" + waiting_script() + L"\""), nullptr);
  PostMessageW(bar, WM_RBUTTONDOWN, 0, MAKELPARAM(10, 10));
  HWND menu = nullptr;
  ASSERT_TRUE(eventually([&] { return (menu = window(L"#32768")) != nullptr; }));
  for (int key : {VK_DOWN, VK_DOWN, VK_RETURN}) {  // into the tray, options
    PostMessageW(menu, WM_KEYDOWN, key, 0);
    std::this_thread::sleep_for(100ms);
  }
  HWND dialog = nullptr;
  ASSERT_TRUE(eventually([&] { return (dialog = window(L"TFSetset")) != nullptr; }));
  HWND no_extra = GetDlgItem(dialog, 203), relative = GetDlgItem(dialog, 204);
  EXPECT_TRUE(IsWindowEnabled(no_extra));
  SendMessageW(GetDlgItem(dialog, 202), BM_CLICK, 0, 0);  // high-level recording
  EXPECT_FALSE(IsWindowEnabled(no_extra));
  EXPECT_FALSE(IsWindowEnabled(relative));
  EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dialog, 205)));
  EXPECT_EQ(SendMessageW(GetDlgItem(dialog, 211), CB_GETCURSEL, 0, 0), 1);  // F1
  SendMessageW(GetDlgItem(dialog, 211), CB_SETCURSEL, 23, 0);              // F5
  SendMessageW(GetDlgItem(dialog, 221), CB_SETCURSEL, 5, 0);               // CTRL+ALT
  SendMessageW(GetDlgItem(dialog, IDOK), BM_CLICK, 0, 0);
  ASSERT_TRUE(eventually([&] { return window(L"TFSetset") == nullptr; }));
  // The keys are written one by one, the hot keys last.
  EXPECT_TRUE(eventually([&] { return settings_text().find("TrayHotKey=") > settings_text().find("PlayHotKey=23,5"); }));
  std::string text = settings_text();
  EXPECT_NE(text.find("RecLevel=1"), std::string::npos) << text;
  EXPECT_NE(text.find("MouseOrg=0"), std::string::npos) << text;
  // The keys are registered again once written: pressed until it plays.
  EXPECT_TRUE(eventually([&] {
    Keys{{VK_CONTROL, VK_MENU, VK_F5}}.tap();
    return eventually([&] { return log() == "started\r\n"; }, 2s);
  })) << "the new play key is registered";
  k_alt_f2.tap();
  EXPECT_TRUE(eventually([&] { return visible(L"TFOya"); }));
  EXPECT_EQ(finish(), 0);
}

TEST_F(LauncherUiTest, AHotKeyThatAnotherProgramHoldsIsNamedInTheLogWindow) {
  // This test program holds CTRL+ALT+W, the launcher's tray key.
  ASSERT_TRUE(RegisterHotKey(nullptr, 1, MOD_CONTROL | MOD_ALT, 'W'));
  settings("TrayHotKey=14,5\r\n");
  ASSERT_NE(start(L""), nullptr);
  HWND log_window = nullptr;
  EXPECT_TRUE(eventually([&] { return (log_window = window(L"TVScript")) != nullptr; }));
  if (log_window) {
    HWND memo = FindWindowExW(log_window, nullptr, L"EDIT", nullptr);
    ASSERT_NE(memo, nullptr);
    // The memo takes new lines in batches.
    EXPECT_TRUE(eventually([&] {
      return text_of(memo).find(L"The hot key CTRL+ALT+W could not be registered: another program holds it") !=
             std::wstring::npos;
    })) << text_of(memo);
  }
  UnregisterHotKey(nullptr, 1);
  EXPECT_EQ(finish(), 0);
}

}  // namespace
#endif

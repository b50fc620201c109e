// Recording for real under Wine: the launcher records what a person does
// to the fixture, with input that comes from X through xdotool as a
// person's would, and the recorded lines are checked. Each test runs a
// copy of vesk.exe and RecVsk.dll in a folder of its own, so that its
// settings file is its own.
#ifdef _WIN32
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "process_windows.h"

namespace {

namespace fs = std::filesystem;
using vesk_test::eventually;

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::stringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

bool has_line_starting(const std::vector<std::string>& lines, const std::string& start) {
  for (const std::string& line : lines)
    if (line.rfind(start, 0) == 0) return true;
  return false;
}

// Runs xdotool with [arguments]. Wine starts the Linux program itself; its
// handle cannot be waited for, so the tests wait for each action's effect.
void xdotool(const std::string& arguments) {
  std::wstring command = L"/usr/bin/xdotool " + std::wstring(arguments.begin(), arguments.end());
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  ASSERT_TRUE(CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process));
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
}

POINT centre_of(HWND window) {
  RECT r{};
  GetWindowRect(window, &r);
  return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

std::string at(POINT p) { return std::to_string(p.x) + " " + std::to_string(p.y); }

// Whether [bar] shows again, captioned as an unsaved recording.
bool bar_is_back_unsaved(HWND bar) {
  return eventually(
      [&] {
        wchar_t caption[64] = {};
        GetWindowTextW(bar, caption, 64);
        return IsWindowVisible(bar) && std::wstring(caption) == L"(Unsaved)";
      },
      20);
}

// The bar's buttons in their order: load, save, play, record, tools.
HWND bar_button(HWND bar, int index) {
  HWND button = GetWindow(bar, GW_CHILD);
  for (int i = 0; button && i < index; ++i) button = GetWindow(button, GW_HWNDNEXT);
  return button;
}

class RecordingTest : public ::testing::Test {
 protected:
  RecordingTest() {
    const char* name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    // The high level's hooks load the folder's RecVsk.dll into the desktop's
    // programs, which keep it loaded after the recording, as Windows does:
    // the folder cannot always be removed, so each run has its own.
    dir = fs::temp_directory_path() /
          (std::string("vesk-rec-") + name + "-" + std::to_string(GetCurrentProcessId()));
    std::error_code ignored;
    fs::remove_all(dir, ignored);
    fs::create_directories(dir);
    for (const char* file : {"vesk.exe", "RecVsk.dll"}) fs::copy_file(fs::path(VESK_HOST_DIR) / file, dir / file);
  }
  ~RecordingTest() override {
    for (PROCESS_INFORMATION* p : {&launcher, &fixture}) {
      if (!p->hProcess) continue;
      if (WaitForSingleObject(p->hProcess, 0) == WAIT_TIMEOUT) TerminateProcess(p->hProcess, 99);
      CloseHandle(p->hProcess);
      CloseHandle(p->hThread);
    }
    std::error_code ignored;
    fs::remove_all(dir, ignored);
  }

  void settings(const std::string& lines) { std::ofstream(dir / "VESK.INI", std::ios::binary) << "[SET]\r\n" << lines; }

  static bool spawn(const std::wstring& command, const fs::path& folder, PROCESS_INFORMATION& process) {
    std::wstring line = command;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    return CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, folder.wstring().c_str(), &startup,
                          &process);
  }

  // The fixture, shown and ready.
  HWND start_fixture() {
    std::wstring command = L"\"" + (fs::path(VESK_HOST_DIR) / "vesk-fixture.exe").wstring() +
                           L"\" --timeout 90 --log \"" + (dir / "fixture.log").wstring() + L"\"";
    if (!spawn(command, dir, fixture)) return nullptr;
    HWND main = vesk_test::wait_window(fixture, L"VeskFixture");
    if (!eventually([&] { return logged("ready"); }, 20)) return nullptr;
    return main;
  }
  bool logged(const std::string& line) const {
    return read_file(dir / "fixture.log").find(line) != std::string::npos;
  }
  bool start_launcher(const std::wstring& arguments) {
    return spawn(L"\"" + (dir / "vesk.exe").wstring() + L"\" " + arguments, dir, launcher);
  }
  // The stop form once it shows the recording caption.
  HWND recording_stop_form() {
    HWND form = nullptr;
    eventually(
        [&] {
          form = vesk_test::top_window_of(launcher.dwProcessId, L"TFTeisi");
          wchar_t caption[64] = {};
          if (form) GetWindowTextW(form, caption, 64);
          return form && std::wstring(caption) == L"Recding...";
        },
        20);
    return form;
  }

  // What a person does: clicks OK, clicks into the edit and types "ab".
  void click_ok_and_type(HWND main) {
    HWND ok = GetDlgItem(main, IDOK);
    HWND edit = FindWindowExW(main, nullptr, L"Edit", nullptr);
    ASSERT_TRUE(ok && edit);
    ok_point = centre_of(ok);
    xdotool("mousemove " + at(ok_point) + " click 1");
    ASSERT_TRUE(eventually([&] { return logged("BN_CLICKED ok"); }, 10));
    xdotool("mousemove " + at(centre_of(edit)) + " click 1");
    ASSERT_TRUE(eventually([&] { return logged("focus edit-single"); }, 10));
    xdotool("type ab");
    ASSERT_TRUE(eventually([&] { return logged("text edit-single \"ab\""); }, 10));
  }

  // "/rec PATH" with [ini] as the settings, beside the fixture: its main
  // window in [main] and the stop form, once recording.
  HWND record_to_file(const std::string& ini, HWND& main) {
    settings(ini);
    main = start_fixture();
    if (!main || !start_launcher(L"/rec \"" + (dir / "recorded").wstring() + L"\"")) return nullptr;
    return recording_stop_form();
  }
  // Clicks the stop form's button at [stop], waits for the launcher to
  // save and end, and reads what it saved.
  std::string stop_and_read(POINT stop) {
    xdotool("mousemove " + at(stop) + " click 1");
    if (WaitForSingleObject(launcher.hProcess, 30000) != WAIT_OBJECT_0) return "(the launcher did not end)";
    return read_file(dir / "recorded.VSK");
  }

  fs::path dir;
  PROCESS_INFORMATION launcher{}, fixture{};
  POINT ok_point{};
};

TEST_F(RecordingTest, RecWithAPathSavesTheLowLevelLinesOfWhatThePersonDid) {
  HWND main = nullptr;
  HWND form = record_to_file("NotExtraMovRec=1\r\n", main);
  ASSERT_NE(form, nullptr);
  click_ok_and_type(main);
  // The stop form's own button ends the recording and is not recorded.
  POINT stop = centre_of(form);
  std::string text = stop_and_read(stop);
  std::vector<std::string> lines = lines_of(text);
  EXPECT_TRUE(has_line_starting(lines, "ACW(GETID(\"VESK Fixture\",\"VeskFixture\"),")) << text;
  EXPECT_TRUE(has_line_starting(lines, "BTN(LEFT,CLICK," + std::to_string(ok_point.x) + "," +
                                           std::to_string(ok_point.y) + ","))
      << text;
  EXPECT_TRUE(has_line_starting(lines, "KBD(VK_A,CLICK,")) << text;
  EXPECT_TRUE(has_line_starting(lines, "KBD(VK_B,CLICK,")) << text;
  EXPECT_FALSE(has_line_starting(lines, "BTN(LEFT,CLICK," + std::to_string(stop.x) + "," + std::to_string(stop.y)))
      << text;
  EXPECT_FALSE(has_line_starting(lines, "MMV(")) << text;
  EXPECT_EQ(text.find(",DOWN,"), std::string::npos) << text;
}

TEST_F(RecordingTest, TheHighLevelNamesTheWindowTheButtonTheTypedTextAndTheListEntry) {
  HWND main = nullptr;
  HWND form = record_to_file("RecLevel=1\r\n", main);
  ASSERT_NE(form, nullptr);
  click_ok_and_type(main);
  // The second entry of the single-selection list, "Banana".
  HWND list = GetDlgItem(main, 1301);
  ASSERT_NE(list, nullptr);
  LRESULT height = SendMessageW(list, LB_GETITEMHEIGHT, 0, 0);
  POINT entry{4, static_cast<LONG>(height + height / 2)};
  ClientToScreen(list, &entry);
  xdotool("mousemove " + at(entry) + " click 1");
  ASSERT_TRUE(eventually([&] { return logged("select list-single 1 \"Banana\""); }, 10));
  std::string text = stop_and_read(centre_of(form));
  std::vector<std::string> lines = lines_of(text);
  EXPECT_TRUE(has_line_starting(lines, "id = GETID(\"VESK Fixture\", \"VeskFixture\", -1)")) << text;
  EXPECT_TRUE(has_line_starting(lines, "CLKITEM(id, \"OK\", CLK_BTN")) << text;
  EXPECT_TRUE(has_line_starting(lines, "SENDSTR(id, \"ab\", ")) << text;
  EXPECT_TRUE(has_line_starting(lines, "CLKITEM(id, \"Banana\", CLK_LIST")) << text;
  // The stop form is none of the windows the lines name.
  EXPECT_EQ(text.find("Recding"), std::string::npos) << text;
}

TEST_F(RecordingTest, TheHotKeysRecordAndStopAndTheClipboardGetsTheUnsavedRecording) {
  settings("NotExtraMovRec=1\r\nCp2Clipboard=1\r\n");
  HWND main = start_fixture();
  ASSERT_NE(main, nullptr);
  ASSERT_TRUE(start_launcher(L""));
  HWND bar = vesk_test::wait_window(launcher, L"TFOya");
  ASSERT_NE(bar, nullptr);
  // X gives Wine's desktop the keyboard after a click: the person clicks
  // the fixture's status bar first. The record hot key (ALT+F3) then starts
  // once its keys are let go.
  POINT free_area = centre_of(main);
  RECT r;
  GetWindowRect(main, &r);
  free_area.y = r.bottom - 12;
  xdotool("mousemove " + at(free_area) + " click 1");
  ASSERT_TRUE(eventually([&] { return GetForegroundWindow() == main; }, 10));
  xdotool("key alt+F3");
  ASSERT_NE(recording_stop_form(), nullptr);
  EXPECT_FALSE(IsWindowVisible(bar));
  click_ok_and_type(main);
  // The stop hot key (ALT+F2) ends it: the bar is back as "(Unsaved)".
  xdotool("key alt+F2");
  ASSERT_TRUE(bar_is_back_unsaved(bar));
  std::string clipboard;
  ASSERT_TRUE(eventually(
      [&] {
        if (!OpenClipboard(nullptr)) return false;
        if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
          std::wstring wide(static_cast<const wchar_t*>(GlobalLock(data)));
          GlobalUnlock(data);
          clipboard.assign(wide.begin(), wide.end());
        }
        CloseClipboard();
        return clipboard.find("KBD(VK_B,CLICK,") != std::string::npos;
      },
      10))
      << clipboard;
  std::vector<std::string> lines = lines_of(clipboard);
  EXPECT_TRUE(has_line_starting(lines, "KBD(VK_A,CLICK,")) << clipboard;
  // The hot keys' own presses are no part of the recording.
  EXPECT_FALSE(has_line_starting(lines, "KBD(VK_F3")) << clipboard;
  EXPECT_FALSE(has_line_starting(lines, "KBD(VK_F2")) << clipboard;
  EXPECT_EQ(clipboard.find(",DOWN,"), std::string::npos) << clipboard;
  PostMessageW(bar, WM_CLOSE, 0, 0);
  EXPECT_EQ(WaitForSingleObject(launcher.hProcess, 30000), WAIT_OBJECT_0);
}

// Without the library the button stays disabled (HostTest); with it:
TEST_F(RecordingTest, TheRecordButtonIsEnabledAndTheKeyRStartsARecording) {
  ASSERT_TRUE(start_launcher(L""));
  HWND bar = vesk_test::wait_window(launcher, L"TFOya");
  ASSERT_NE(bar, nullptr);
  EXPECT_TRUE(IsWindowEnabled(bar_button(bar, 3)));
  // A click on the (disabled) save button gives the bar the keyboard.
  xdotool("mousemove " + at(centre_of(bar_button(bar, 1))) + " click 1");
  ASSERT_TRUE(eventually([&] { return GetForegroundWindow() == bar; }, 10));
  xdotool("key r");
  HWND form = recording_stop_form();
  ASSERT_NE(form, nullptr);
  EXPECT_FALSE(IsWindowVisible(bar));
  xdotool("mousemove " + at(centre_of(form)) + " click 1");
  EXPECT_TRUE(bar_is_back_unsaved(bar));
  // The recording can be saved and played.
  EXPECT_TRUE(IsWindowEnabled(bar_button(bar, 1)));
  EXPECT_TRUE(IsWindowEnabled(bar_button(bar, 2)));
  PostMessageW(bar, WM_CLOSE, 0, 0);
  EXPECT_EQ(WaitForSingleObject(launcher.hProcess, 30000), WAIT_OBJECT_0);
}

}  // namespace
#endif

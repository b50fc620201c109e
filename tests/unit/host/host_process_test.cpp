// vesk.exe as a whole: run-once mode, the log file, exit codes, the error
// dialog, the script dialogs answered from outside, the hand-over to a
// running launcher and the stop form. Each test starts the program and
// drives its windows the way a user would.
#ifdef _WIN32
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <deque>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "process_windows.h"

namespace {

using vesk_test::eventually;
using vesk_test::text_of_children;
using vesk_test::wait_window;

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// VESK_HOST_DIR is a macro given by the build that names the folder of the built program.
std::wstring host_exe() { return fs::path(VESK_HOST_DIR "/vesk.exe").wstring(); }

// Every test runs in a temporary folder of its own, which is also the working folder of each
// program it starts. The destructor ends any started process that still runs, closes its handles
// and removes the folder.
class HostTest : public ::testing::Test {
 protected:
  HostTest() {
    const char* name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    dir = fs::temp_directory_path() / (std::string("vesk-host-") + name);
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  ~HostTest() override {
    for (PROCESS_INFORMATION& p : processes) {
      // A wait of zero only tells whether the process is still alive; only live ones are
      // terminated, with the code 99.
      if (WaitForSingleObject(p.hProcess, 0) == WAIT_TIMEOUT) TerminateProcess(p.hProcess, 99);
      CloseHandle(p.hProcess);
      CloseHandle(p.hThread);
    }
    std::error_code ignored;
    fs::remove_all(dir, ignored);
  }

  // A script [name] in the test's folder whose log goes to "run.log"
  // without time stamps.
  std::wstring script(const std::string& name, const std::string& body) {
    fs::path path = dir / name;
    std::ofstream out(path, std::ios::binary);
    // The OPTION line comes first, so line numbers in the program's messages are one higher than
    // in [body]. LOGFILE=2 writes lines without stamps.
    out << "OPTION LOGPATH=\"" << (dir / "run.log").string() << "\", LOGFILE=2\r\n" << body;
    return path.wstring();
  }
  // A script with no OPTION line of the test's own.
  std::wstring raw_script(const std::string& name, const std::string& body) {
    fs::path path = dir / name;
    std::ofstream(path, std::ios::binary) << body;
    return path.wstring();
  }
  // Reads the whole "run.log"; the result is empty when the file does not exist.
  std::string log() const {
    std::ifstream in(dir / "run.log", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  // Starts vesk.exe with [arguments]; [error_file] receives its standard
  // error.
  PROCESS_INFORMATION& start(const std::wstring& arguments, const fs::path& error_file = {}) {
    // The program path is quoted so a folder with spaces still names one program; [arguments]
    // follow as given.
    std::wstring command = L"\"" + program + L"\" " + arguments;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    HANDLE error = INVALID_HANDLE_VALUE;
    if (!error_file.empty()) {
      // The handle is inheritable, and handles are inherited only when a file was asked for, so
      // the child writes both its standard output and its standard error into that file while its
      // input stays the test's own.
      SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
      error = CreateFileW(error_file.wstring().c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS, 0,
                          nullptr);
      startup.dwFlags = STARTF_USESTDHANDLES;
      startup.hStdError = error;
      startup.hStdOutput = error;
      startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    }
    PROCESS_INFORMATION process{};
    EXPECT_TRUE(CreateProcessW(nullptr, command.data(), nullptr, nullptr, error != INVALID_HANDLE_VALUE, 0, nullptr,
                               dir.wstring().c_str(), &startup, &process));
    // The child holds its own copy of the handle once created, so the test's copy is closed at
    // once and the file can be read after the process ends.
    if (error != INVALID_HANDLE_VALUE) CloseHandle(error);
    // A deque keeps references to its elements valid when more are pushed at the back, so the
    // reference returned here survives later start calls; the destructor walks this list to clean
    // up.
    processes.push_back(process);
    return processes.back();
  }
  std::string file(const std::string& name) const {
    std::ifstream in(dir / name, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  // The exit code, or -1 when the process did not end within [seconds].
  static int finish(PROCESS_INFORMATION& p, int seconds = 30) {
    // With [seconds] of zero this only checks whether the process has already ended.
    if (WaitForSingleObject(p.hProcess, seconds * 1000) != WAIT_OBJECT_0) return -1;
    DWORD code = 0;
    GetExitCodeProcess(p.hProcess, &code);
    return static_cast<int>(code);
  }
  // Static, so tests call run(*this, ...); it waits the default 30 seconds.
  static int run(HostTest& t, const std::wstring& arguments) { return finish(t.start(arguments)); }

  fs::path dir;
  std::wstring program = host_exe();  // what start() starts
  std::deque<PROCESS_INFORMATION> processes;  // references stay valid
};

// The next window of class [klass] once [previous] is gone: a dialog that
// was just answered may take a moment to close.
HWND wait_next(const PROCESS_INFORMATION& p, const wchar_t* klass, HWND previous, int seconds = 20) {
  // Waits while the previous window still exists and is visible, up to [seconds], before
  // searching; without this the dialog just answered could be found again.
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (IsWindow(previous) && IsWindowVisible(previous) && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(20ms);
  return wait_window(p, klass, seconds);
}

struct ChildSearch {
  std::wstring text;
  HWND found = nullptr;
};

// Keeps only the first control with the identifier and always returns TRUE, so the enumeration
// runs on but later matches are ignored.
BOOL CALLBACK find_child_id(HWND window, LPARAM data) {
  auto* search = reinterpret_cast<std::pair<int, HWND>*>(data);
  if (GetDlgCtrlID(window) == search->first && !search->second) search->second = window;
  return TRUE;
}

// The first control with the identifier [id] anywhere under [parent].
HWND child_with_id(HWND parent, int id) {
  std::pair<int, HWND> search{id, nullptr};
  EnumChildWindows(parent, find_child_id, reinterpret_cast<LPARAM>(&search));
  return search.second;
}

// Compares the whole caption, read up to 255 characters, and stops the enumeration at the first
// match by returning FALSE.
BOOL CALLBACK find_child(HWND window, LPARAM data) {
  auto* search = reinterpret_cast<ChildSearch*>(data);
  wchar_t text[256] = {};
  GetWindowTextW(window, text, 256);
  if (search->text == text) {
    search->found = window;
    return FALSE;
  }
  return TRUE;
}

HWND child(HWND parent, const std::wstring& text) {
  ChildSearch search{text};
  EnumChildWindows(parent, find_child, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

void click(HWND button) {
  ASSERT_NE(button, nullptr);
  // Posted rather than sent, so the test is not blocked while the dialog handles the press. The
  // ASSERT_NE returns only from click when the button was not found.
  PostMessageW(button, BM_CLICK, 0, 0);
}

TEST_F(HostTest, ARunOnceWritesPrintLinesToTheLogAndEndsWithTheExitexitCode) {
  std::wstring path = script("once.vsk", "PRINT \"hello\"\r\nPRINT PARAM_STR[0] + \"/\" + PARAM_STR[1]\r\nEXITEXIT 7\r\n");
  // The words after the script's path are its parameters, with the quoted "two words" kept as one;
  // EXITEXIT 7 becomes the exit code.
  EXPECT_EQ(run(*this, L"/unattended \"" + path + L"\" one \"two words\""), 7);
  EXPECT_EQ(log(), "hello\r\none/two words\r\n");
}

TEST_F(HostTest, UnattendedFailuresSayWhatWentWrongInTheExitCode) {
  std::wstring bad = script("bad.vsk", "PRINT \"before\"\r\nDIM a[2]\r\na[5] = 1\r\nPRINT \"after\"\r\n");
  // An error in unattended mode ends the run at the failing line with exit code 1, so "after" is
  // never logged; a script that does not exist gives 2.
  EXPECT_EQ(run(*this, L"/unattended \"" + bad + L"\""), 1);
  std::string text = log();
  EXPECT_EQ(text.rfind("before\r\n", 0), 0u) << text;
  EXPECT_NE(text.find("at line 4"), std::string::npos) << text;  // the error's line, after OPTION
  EXPECT_EQ(text.find("after"), std::string::npos);
  EXPECT_EQ(run(*this, L"/unattended \"" + (dir / "missing").wstring() + L"\""), 2);
}

TEST_F(HostTest, UnattendedErrorsAndRefusalsGoToStandardError) {
  std::wstring bad = script("stderr.vsk", "DIM a[2]\r\na[5] = 1\r\n");
  EXPECT_EQ(finish(start(L"/unattended \"" + bad + L"\"", dir / "error.txt")), 1);
  EXPECT_EQ(file("error.txt"), "It exceeded array: A\r\nat line 3: A[5] = 1\r\n");
}

TEST_F(HostTest, RecWithoutAPathEndsAtOnce) {
  // /rec with no path writes nothing and ends with 0.
  EXPECT_EQ(finish(start(L"/unattended /rec", dir / "rec.txt")), 0);
  EXPECT_EQ(file("rec.txt"), "");
}

TEST_F(HostTest, TheEncipheredScriptThatSlashAWritesRunsLikeThePlainOne) {
  std::wstring plain = script("plain.vsk", "PRINT \"secret\"\r\n");
  // /a writes the enciphered form of the script under the second path with ".VSK" added; the
  // script's plain text must not appear in it.
  EXPECT_EQ(run(*this, L"/a \"" + plain + L"\" \"" + (dir / "sealed").wstring() + L"\""), 0);
  std::string sealed = file("sealed.VSK");
  ASSERT_FALSE(sealed.empty());
  EXPECT_EQ(sealed.find("secret"), std::string::npos);
  EXPECT_EQ(run(*this, L"/unattended \"" + (dir / "sealed.VSK").wstring() + L"\""), 0);
  EXPECT_EQ(log(), "secret\r\n");
}

TEST_F(HostTest, ARepeatCountRunsTheScriptAgainFromFreshGlobals) {
  std::wstring path = script("repeat.vsk", "PUBLIC n = 0\r\nn = n + 1\r\nPRINT n\r\n");
  // -R3 runs the script three times, and each run starts with fresh globals, so n is 1 every time.
  EXPECT_EQ(run(*this, L"/unattended \"" + path + L"\" -R3"), 0);
  EXPECT_EQ(log(), "1\r\n1\r\n1\r\n");
}

TEST_F(HostTest, LogOptionsLimitTheFileCutLongLinesAndCanKeepNoFile) {
  std::string log_path = (dir / "run.log").string();
  // LOGFILE=6 is the bare mode 2 plus the flag 4 for a fresh file, and LOGLINES=3 keeps only the
  // last three lines.
  std::wstring limited = raw_script(
      "limit.vsk", "OPTION LOGPATH=\"" + log_path + "\", LOGFILE=6, LOGLINES=3\r\n"
                   "FOR i = 1 TO 5\r\n  PRINT i\r\nNEXT\r\nPRINT FORMAT(\"x\", 70000)\r\n");
  EXPECT_EQ(run(*this, L"/unattended \"" + limited + L"\""), 0);
  std::string text = log();
  EXPECT_EQ(text.substr(0, 6), "4\r\n5\r\n");
  // The three lines left are "4", "5" and the 70000-character line cut to 64000 characters plus
  // "...", each ending in CR LF: 6 + 64003 + 2 bytes.
  EXPECT_EQ(text.size(), 6u + 64000u + 3u + 2u);
  EXPECT_EQ(text.substr(text.size() - 5), "...\r\n");
  // LOGFILE=7 is mode 3 plus the fresh-file flag: the file is replaced by one line stamped to the
  // second.
  std::wstring stamped = raw_script("stamp.vsk", "OPTION LOGPATH=\"" + log_path + "\", LOGFILE=7\r\nPRINT \"s\"\r\n");
  EXPECT_EQ(run(*this, L"/unattended \"" + stamped + L"\""), 0);
  // "yy/mm/dd hh:nn:ss  s": a fresh file with seconds in the stamp.
  text = log();
  // The stamp "yy/mm/dd hh:nn:ss" is 17 characters; two spaces and "s" make 20, and CR LF ends the
  // line.
  ASSERT_EQ(text.size(), 20u + 2u) << text;
  EXPECT_EQ(text[2], '/');
  EXPECT_EQ(text.substr(17), "  s\r\n");
  std::wstring none = raw_script("none.vsk", "OPTION LOGPATH=\"" + log_path + "\", LOGFILE=1\r\nPRINT \"n\"\r\n");
  // LOGFILE=1 writes no file, so the log still holds what the stamped run left.
  EXPECT_EQ(run(*this, L"/unattended \"" + none + L"\""), 0);
  EXPECT_EQ(log(), text);
}

TEST_F(HostTest, AScriptErrorShowsTheErrorDialogUntilItIsClosed) {
  std::wstring path = script("error.vsk", "PRINT \"x\"\r\nDIM a[2]\r\na[5] = 1\r\n");
  // Without /unattended the error opens a dialog; the process ends with 0 only once it is closed,
  // and the error is logged as well.
  PROCESS_INFORMATION& p = start(L"\"" + path + L"\"");
  HWND dialog = wait_window(p, L"TFmsgDlg");
  ASSERT_NE(dialog, nullptr);
  EXPECT_NE(text_of_children(dialog).find(L"at line 4"), std::wstring::npos) << text_of_children(dialog);
  click(child(dialog, L"OK"));
  EXPECT_EQ(finish(p), 0);
  EXPECT_NE(log().find("at line 4"), std::string::npos);
}

TEST_F(HostTest, MsgboxReturnsTheButtonPressedAndTwoWhenClosed) {
  std::wstring path = script("msgbox.vsk",
                             "PRINT MSGBOX(\"Go on?\", 4 OR 8)\r\nPRINT MSGBOX(\"see http://x.org now\")\r\n"
                             "EXITEXIT MSGBOX(\"third\", 1, 10, 10)\r\n");
  PROCESS_INFORMATION& p = start(L"\"" + path + L"\"");
  HWND dialog = wait_window(p, L"TFmsgDlg");
  ASSERT_NE(dialog, nullptr);
  EXPECT_NE(child(dialog, L"Yes"), nullptr);
  // Flags 4 OR 8 show Yes and No; pressing No gives 8, as the log shows.
  click(child(dialog, L"No"));
  dialog = wait_next(p, L"TFmsgDlg", dialog);
  ASSERT_NE(dialog, nullptr);
  EXPECT_NE(child(dialog, L"http://x.org"), nullptr) << "the link lies over the message";
  // Closing with Esc gives 2. The third box takes 10,10 from its position arguments, and its OK
  // gives 1, which EXITEXIT turns into the exit code.
  PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);  // Esc
  dialog = wait_next(p, L"TFmsgDlg", dialog);
  ASSERT_NE(dialog, nullptr);
  RECT r;
  GetWindowRect(dialog, &r);
  EXPECT_EQ(r.left, 10);
  EXPECT_EQ(r.top, 10);
  click(child(dialog, L"OK"));
  EXPECT_EQ(finish(p), 1);
  EXPECT_EQ(log(), "8\r\n2\r\n");
}

TEST_F(HostTest, TheLogWindowsMemoIsTrimmedInBursts) {
  // 2201 lines are more than the memo keeps; the MSGBOX at the end holds the process open while
  // the memo is checked.
  std::wstring path = script("many.vsk", "FOR i = 1 TO 2201\r\n  PRINT i\r\nNEXT\r\nMSGBOX(\"look\")\r\n");
  PROCESS_INFORMATION& p = start(L"\"" + path + L"\"");
  HWND dialog = wait_window(p, L"TFmsgDlg", 60);
  ASSERT_NE(dialog, nullptr);
  // A wait of one second is enough: the log window appeared with the first PRINT, before the
  // dialog.
  HWND log_window = wait_window(p, L"TVScript", 1);
  ASSERT_NE(log_window, nullptr);
  HWND memo = FindWindowExW(log_window, nullptr, L"EDIT", nullptr);
  ASSERT_NE(memo, nullptr);
  // The last lines reach the memo in a batch. 2000 lines and the empty one
  // after the last line break; the first is 202. The first line is read
  // through WM_GETTEXT: an EM_GETLINE from another process makes Wine 8 end
  // the edit control's thread now and then (a "partial write" of its reply).
  LRESULT lines = 0;
  std::wstring first;
  // Polled, because the memo is trimmed in bursts and the last lines arrive later: 2201 lines less
  // the first 201 leave 2000, and the empty line after the last break makes 2001.
  auto trimmed = [&] {
    lines = SendMessageW(memo, EM_GETLINECOUNT, 0, 0);
    wchar_t head[16] = {};
    LRESULT length = SendMessageW(memo, WM_GETTEXT, 16, reinterpret_cast<LPARAM>(head));
    first.assign(head, static_cast<size_t>(std::max<LRESULT>(length, 0)));
    first = first.substr(0, first.find(L"\r\n"));
    return lines == 2001 && first == L"202";
  };
  // finish(p, 0) only checks whether the process still runs, so the message tells a stuck memo
  // from an ended program.
  EXPECT_TRUE(eventually(trimmed, 20)) << lines << " lines, the first \"" << first << "\"; vesk.exe "
                                       << (finish(p, 0) == -1 ? "still runs" : "has ended");
  click(child(dialog, L"OK"));
  EXPECT_EQ(finish(p), 0);
}

TEST_F(HostTest, AScriptThreadsDialogIsShownByTheMainThread) {
  std::wstring path = script("thread.vsk",
                             "PUBLIC r = 0\r\nTHREAD ask()\r\nREPEAT\r\n  SLEEP(0.1)\r\nUNTIL r <> 0\r\nPRINT r\r\n"
                             "PROCEDURE ask()\r\n  r = MSGBOX(\"from a thread\", 1 OR 2)\r\nFEND\r\n");
  PROCESS_INFORMATION& p = start(L"\"" + path + L"\"");
  HWND dialog = wait_window(p, L"TFmsgDlg");
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(GetWindowThreadProcessId(dialog, nullptr), p.dwThreadId);
  click(child(dialog, L"Cancel"));
  EXPECT_EQ(finish(p), 0);
  EXPECT_EQ(log(), "2\r\n");
}

TEST_F(HostTest, InputReturnsTheTextOrTheEmptyValue) {
  // OK returns the typed text. The third argument TRUE masks the edit with '*', and CANCEL gives
  // an empty value whose VARTYPE is 0.
  std::wstring path = script("input.vsk",
                             "a = INPUT(\"Name?\", \"abc\")\r\nPRINT a\r\nb = INPUT(\"Secret\", \"\", TRUE)\r\n"
                             "PRINT VARTYPE(b)\r\n");
  PROCESS_INFORMATION& p = start(L"\"" + path + L"\"");
  HWND dialog = wait_window(p, L"TFInpBox");
  ASSERT_NE(dialog, nullptr);
  HWND edit = FindWindowExW(dialog, nullptr, L"EDIT", nullptr);
  ASSERT_NE(edit, nullptr);
  SendMessageW(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"typed"));
  click(child(dialog, L"&OK"));
  dialog = wait_next(p, L"TFInpBox", dialog);
  ASSERT_NE(dialog, nullptr);
  edit = FindWindowExW(dialog, nullptr, L"EDIT", nullptr);
  EXPECT_EQ(SendMessageW(edit, EM_GETPASSWORDCHAR, 0, 0), L'*');
  click(child(dialog, L"CANCEL"));
  EXPECT_EQ(finish(p), 0);
  EXPECT_EQ(log(), "typed\r\n0\r\n");
}

TEST_F(HostTest, SlctboxAnswersByItsKindAndTimesOutWithZero) {
  std::wstring path = script("select.vsk",
                             "PRINT SLCTBOX(0, 0, \"Pick\", \"a\", \"b\", \"c\")\r\n"
                             "PRINT SLCTBOX(2 OR 64, 0, 20, 30, \"Check\", \"a\", \"b\", \"c\")\r\n"
                             "PRINT SLCTBOX(4, 1, \"Wait\", \"x\", \"y\")\r\n");
  PROCESS_INFORMATION& p = start(L"\"" + path + L"\"");
  HWND dialog = wait_window(p, L"TFSectBox");
  ASSERT_NE(dialog, nullptr);
  // An item of the first kind is a button, so pressing "b" answers the box.
  click(child(dialog, L"b"));
  dialog = wait_next(p, L"TFSectBox", dialog);
  ASSERT_NE(dialog, nullptr);
  RECT r;
  GetWindowRect(dialog, &r);
  EXPECT_EQ(r.left, 20);
  SendMessageW(child(dialog, L"a"), BM_SETCHECK, BST_CHECKED, 0);
  SendMessageW(child(dialog, L"c"), BM_SETCHECK, BST_CHECKED, 0);
  click(child(dialog, L"OK"));
  // The third dialog times out by itself after about a second.
  EXPECT_EQ(finish(p), 0);
  EXPECT_EQ(log(), "2\r\na\tc\r\n0\r\n");
}

TEST_F(HostTest, SlctboxKindsReturnIndexesTextsAndMinusOneWhenClosed) {
  std::wstring path = script("kinds.vsk",
                             "DIM items[] = \"p\", \"q\", \"r\"\r\n"
                             "PRINT SLCTBOX(4 OR 128, 0, \"Radio\", items)\r\n"
                             "PRINT SLCTBOX(8, 0, \"Drop\", \"x\", \"y\", \"z\")\r\n"
                             "PRINT SLCTBOX(16 OR 128, 0, \"List\", \"x\", \"y\", \"z\")\r\n"
                             "PRINT SLCTBOX(0, 0, \"Esc\", \"x\")\r\n");
  PROCESS_INFORMATION& p = start(L"\"" + path + L"\"");
  HWND dialog = wait_window(p, L"TFSectBox");
  ASSERT_NE(dialog, nullptr);
  // The array's elements are the items.
  SendMessageW(child(dialog, L"r"), BM_SETCHECK, BST_CHECKED, 0);
  click(child(dialog, L"OK"));
  dialog = wait_next(p, L"TFSectBox", dialog);
  ASSERT_NE(dialog, nullptr);
  HWND combo = FindWindowExW(dialog, nullptr, L"COMBOBOX", nullptr);
  ASSERT_NE(combo, nullptr);
  // Without 128 the drop list gives 2 for "y", the second item; with 128 the radio box gives 2 for
  // "r", the third, so it counts from 0.
  EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), 0) << "the first item is selected";
  SendMessageW(combo, CB_SETCURSEL, 1, 0);
  click(child(dialog, L"OK"));
  dialog = wait_next(p, L"TFSectBox", dialog);
  ASSERT_NE(dialog, nullptr);
  HWND list = FindWindowExW(dialog, nullptr, L"LISTBOX", nullptr);
  ASSERT_NE(list, nullptr);
  // The list with 128 gives "0\t2" for the first and third items; the last box, closed with Esc,
  // gives -1.
  SendMessageW(list, LB_SETSEL, TRUE, 2);  // the first item stays selected
  click(child(dialog, L"OK"));
  dialog = wait_next(p, L"TFSectBox", dialog);
  ASSERT_NE(dialog, nullptr);
  PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
  EXPECT_EQ(finish(p), 0);
  EXPECT_EQ(log(), "2\r\n2\r\n0\t2\r\n-1\r\n");
}

TEST_F(HostTest, LongMessagesAreCutAndPlainOnesGetNoLinks) {
  std::wstring path = script("long.vsk",
                             "MSGBOX(FORMAT(\"x\", 70000))\r\nMSGBOX(\"http://a.b\", 1, -1, -1, 0, TRUE)\r\n");
  PROCESS_INFORMATION& p = start(L"\"" + path + L"\"");
  HWND dialog = wait_window(p, L"TFmsgDlg");
  ASSERT_NE(dialog, nullptr);
  HWND label = FindWindowExW(dialog, nullptr, L"STATIC", nullptr);
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(SendMessageW(label, WM_GETTEXTLENGTH, 0, 0), 64003);
  click(child(dialog, L"OK"));
  dialog = wait_next(p, L"TFmsgDlg", dialog);
  ASSERT_NE(dialog, nullptr);
  int statics = 0;
  for (HWND c = FindWindowExW(dialog, nullptr, L"STATIC", nullptr); c; c = FindWindowExW(dialog, c, L"STATIC", nullptr))
    ++statics;
  EXPECT_EQ(statics, 1) << "the plain flag lays no link over the text";
  click(child(dialog, L"OK"));
  EXPECT_EQ(finish(p), 0);
}

TEST_F(HostTest, InputTakesItsPositionOnlyFromAllFiveArguments) {
  // With four arguments the box is centred, well past 100 from the left; only the fifth argument
  // makes it take 10,20.
  std::wstring path = script("placed.vsk", "INPUT(\"a\", \"\", FALSE, 10)\r\nINPUT(\"b\", \"\", FALSE, 10, 20)\r\n");
  PROCESS_INFORMATION& p = start(L"\"" + path + L"\"");
  HWND dialog = wait_window(p, L"TFInpBox");
  ASSERT_NE(dialog, nullptr);
  RECT r;
  GetWindowRect(dialog, &r);
  EXPECT_GT(r.left, 100) << "four arguments: centred";
  click(child(dialog, L"&OK"));
  dialog = wait_next(p, L"TFInpBox", dialog);
  ASSERT_NE(dialog, nullptr);
  GetWindowRect(dialog, &r);
  EXPECT_EQ(r.left, 10);
  EXPECT_EQ(r.top, 20);
  click(child(dialog, L"&OK"));
  EXPECT_EQ(finish(p), 0);
}

TEST_F(HostTest, AFocusButtonTakesTheFocusAndEnterPressesIt) {
  // Flags 1 OR 2 OR 4 give three buttons, and the fifth argument, 2, puts the focus on Cancel. OK
  // then loses its default style, so Enter presses Cancel, whose 2 becomes the exit code.
  std::wstring path = script("focus.vsk", "EXITEXIT MSGBOX(\"Which?\", 1 OR 2 OR 4, -1, -1, 2)\r\n");
  PROCESS_INFORMATION& p = start(L"\"" + path + L"\"");
  HWND dialog = wait_window(p, L"TFmsgDlg");
  ASSERT_NE(dialog, nullptr);
  HWND cancel = child(dialog, L"Cancel");
  GUITHREADINFO info{};
  info.cbSize = sizeof info;
  auto until = std::chrono::steady_clock::now() + 5s;
  // The focus is read from outside through the main thread's GUI info and polled for up to 5
  // seconds, since the dialog may set it after it appears.
  while (GetGUIThreadInfo(p.dwThreadId, &info) && info.hwndFocus != cancel && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(20ms);
  EXPECT_EQ(info.hwndFocus, cancel);
  EXPECT_EQ(GetWindowLongW(child(dialog, L"OK"), GWL_STYLE) & BS_DEFPUSHBUTTON, 0);
  PostMessageW(dialog, WM_COMMAND, IDOK, 0);  // Enter
  EXPECT_EQ(finish(p), 2);
}

TEST_F(HostTest, PopupMenuReturnsTheItemNumberOrMinusOneOnEscape) {
  // "<#CR>" separates entries and the braces make "b" and "c" a sub-menu; the first menu answers 3
  // and the second, closed with Esc, answers -1.
  std::wstring path = script("popup.vsk",
                             "PRINT POPUPMENU(\"a<#CR>{b<#CR>c}<#CR>d\", 100, 100)\r\n"
                             "PRINT POPUPMENU(\"a<#CR>b\", 100, 100)\r\n");
  PROCESS_INFORMATION& p = start(L"\"" + path + L"\"");
  HWND menu = wait_window(p, L"#32768");
  ASSERT_NE(menu, nullptr);
  // a, b (the sub-menu), d: the third entry of the top menu is item 3.
  for (int key : {VK_DOWN, VK_DOWN, VK_DOWN, VK_RETURN}) {
    PostMessageW(menu, WM_KEYDOWN, key, 0);
    std::this_thread::sleep_for(100ms);
  }
  menu = wait_next(p, L"#32768", menu);
  ASSERT_NE(menu, nullptr);
  PostMessageW(menu, WM_KEYDOWN, VK_ESCAPE, 0);
  EXPECT_EQ(finish(p), 0);
  EXPECT_EQ(log(), "3\r\n-1\r\n");
}

TEST_F(HostTest, ASecondInstanceHandsItsScriptToTheLauncherAndTheStopFormStopsIt) {
  // The launcher, started without arguments, shows its bar. The second process with /k hands the
  // script over and ends with 0 while the launcher runs it.
  PROCESS_INFORMATION& launcher = start(L"");
  HWND bar = wait_window(launcher, L"TFOya");
  ASSERT_NE(bar, nullptr);
  std::wstring path = script("handed.vsk", "PRINT \"handed over\"\r\nSLEEP(20)\r\nPRINT \"not reached\"\r\n");
  EXPECT_EQ(run(*this, L"/k \"" + path + L"\""), 0);
  HWND stop = wait_window(launcher, L"TFTeisi");
  ASSERT_NE(stop, nullptr);
  wchar_t caption[128] = {};
  GetWindowTextW(stop, caption, 128);
  // The stop form's caption is the script's name, and the bar is hidden during the run.
  EXPECT_STREQ(caption, L"handed.vsk");
  EXPECT_FALSE(IsWindowVisible(bar));
  // The first PRINT shows the log window; then the script sleeps.
  ASSERT_NE(wait_window(launcher, L"TVScript"), nullptr);
  // The play hot key pauses the run and continues it.
  SendMessageW(bar, WM_HOTKEY, 9875, 0);
  GetWindowTextW(stop, caption, 128);
  EXPECT_STREQ(caption, L"Pause...handed.vsk");
  SendMessageW(bar, WM_HOTKEY, 9875, 0);
  GetWindowTextW(stop, caption, 128);
  EXPECT_STREQ(caption, L"handed.vsk");
  // STOP ends the run during its SLEEP, so "not reached" is never logged and the bar is shown
  // again.
  click(child(stop, L"STOP"));
  ASSERT_NE(wait_window(launcher, L"TFOya"), nullptr);  // the bar is back
  EXPECT_EQ(log(), "handed over\r\n");
  PostMessageW(bar, WM_CLOSE, 0, 0);
  EXPECT_EQ(finish(launcher), 0);
}

TEST_F(HostTest, TheBalloonShowsAtItsPlaceWithItsTransparencyAndHidesOnAnEmptyText) {
  std::wstring path = script("balloon.vsk",
                             "FUKIDASI(\"Hello\", 100, 120, 1, 0, \"\", 0, 0, 300)\r\nSLEEP(2)\r\n"
                             "FUKIDASI(\"\")\r\nMSGBOX(\"hidden\")\r\n");
  PROCESS_INFORMATION& p = start(L"\"" + path + L"\"");
  // The balloon is asked for at 100,120 with a transparency of 300.
  HWND balloon = wait_window(p, L"TFfukidsi");
  ASSERT_NE(balloon, nullptr);
  RECT r;
  GetWindowRect(balloon, &r);
  EXPECT_EQ(r.left, 100);
  EXPECT_EQ(r.top, 120);
  BYTE alpha = 0;
  DWORD flags = 0;
  // The alpha is checked only when the attributes can be read from the window.
  if (GetLayeredWindowAttributes(balloon, nullptr, &alpha, &flags)) {
    EXPECT_EQ(flags & LWA_ALPHA, static_cast<DWORD>(LWA_ALPHA));
    EXPECT_EQ(alpha, 8);  // a transparency of 300 counts as 255
  }
  // The empty FUKIDASI hides the balloon before the message box opens.
  HWND dialog = wait_window(p, L"TFmsgDlg");
  ASSERT_NE(dialog, nullptr);
  EXPECT_FALSE(IsWindowVisible(balloon));
  click(child(dialog, L"OK"));
  EXPECT_EQ(finish(p), 0);
}

TEST_F(HostTest, HandOverWithoutALauncherRunsOrLoadsInANewOne) {
  std::wstring path = script("alone.vsk", "PRINT \"ran\"\r\n");
  // With no launcher running, /k makes this process the launcher and runs the script in it; the
  // process stays after the run.
  PROCESS_INFORMATION& runs = start(L"/k \"" + path + L"\"");
  HWND bar = wait_window(runs, L"TFOya");
  ASSERT_NE(bar, nullptr);
  auto until = std::chrono::steady_clock::now() + 10s;
  while (log().empty() && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(50ms);
  EXPECT_EQ(log(), "ran\r\n");
  EXPECT_EQ(WaitForSingleObject(runs.hProcess, 500), static_cast<DWORD>(WAIT_TIMEOUT)) << "the launcher stays";
  // A second plain launcher is a duplicate: it says so and ends.
  PROCESS_INFORMATION& duplicate = start(L"");
  HWND refusal = wait_window(duplicate, L"TFmsgDlg");
  ASSERT_NE(refusal, nullptr);
  EXPECT_NE(text_of_children(refusal).find(L"Multiplex start of VESK is prohibition"), std::wstring::npos);
  click(child(refusal, L"OK"));
  EXPECT_EQ(finish(duplicate), 0);
  PostMessageW(bar, WM_CLOSE, 0, 0);
  EXPECT_EQ(finish(runs), 0);

  fs::remove(dir / "run.log");
  // /l loads the script into a new launcher without running it: the bar's caption shows the name
  // and play (102) is enabled, yet no log is written.
  PROCESS_INFORMATION& loads = start(L"/l \"" + path + L"\"");
  bar = wait_window(loads, L"TFOya");
  ASSERT_NE(bar, nullptr);
  std::this_thread::sleep_for(1s);
  wchar_t caption[64] = {};
  GetWindowTextW(bar, caption, 64);
  EXPECT_STREQ(caption, L"alone.vsk");
  EXPECT_TRUE(IsWindowEnabled(GetDlgItem(bar, 102)));
  EXPECT_FALSE(fs::exists(dir / "run.log")) << "only loaded, not run";
  PostMessageW(bar, WM_CLOSE, 0, 0);
  EXPECT_EQ(finish(loads), 0);
}

TEST_F(HostTest, LogprintAndStopformShowHideAndPlaceTheirWindows) {
  // LOGPRINT(0) keeps PRINT from showing the log window, and LOGPRINT(1, 50, 60, 300, 200) shows
  // it at 50,60 with a width of 300. STOPFORM(1, 30, 40) shows the stop form at 30,40, and
  // STOPFORM(0) moves it far above the screen, so the same handle still answers GetWindowRect.
  std::wstring path = script("windows.vsk",
                             "LOGPRINT(0)\r\nPRINT \"a\"\r\nMSGBOX(\"one\")\r\n"
                             "LOGPRINT(1, 50, 60, 300, 200)\r\nSTOPFORM(1, 30, 40)\r\nMSGBOX(\"two\")\r\n"
                             "STOPFORM(0)\r\nMSGBOX(\"three\")\r\n");
  PROCESS_INFORMATION& p = start(L"\"" + path + L"\"");
  HWND dialog = wait_window(p, L"TFmsgDlg");
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(wait_window(p, L"TVScript", 0), nullptr) << "LOGPRINT 0 keeps PRINT from showing the log";
  click(child(dialog, L"OK"));
  dialog = wait_next(p, L"TFmsgDlg", dialog);
  ASSERT_NE(dialog, nullptr);
  HWND log_window = wait_window(p, L"TVScript", 2);
  ASSERT_NE(log_window, nullptr);
  RECT r;
  GetWindowRect(log_window, &r);
  EXPECT_EQ(r.left, 50);
  EXPECT_EQ(r.top, 60);
  EXPECT_EQ(r.right - r.left, 300);
  HWND stop = wait_window(p, L"TFTeisi", 2);
  ASSERT_NE(stop, nullptr);
  GetWindowRect(stop, &r);
  EXPECT_EQ(r.left, 30);
  EXPECT_EQ(r.top, 40);
  click(child(dialog, L"OK"));
  dialog = wait_next(p, L"TFmsgDlg", dialog);
  ASSERT_NE(dialog, nullptr);
  GetWindowRect(stop, &r);
  EXPECT_LT(r.top, -10000) << "a hidden stop form waits far above the screen";
  click(child(dialog, L"OK"));
  EXPECT_EQ(finish(p), 0);
}

TEST_F(HostTest, AProgramWithAnEmbeddedScriptRunsItWithTheWholeCommandLineAsParameters) {
  // Started directly, not through start(), yet pushed into processes so the destructor still
  // cleans up; its working folder is the test's, where it writes "embedded.log" and ends with 5.
  std::wstring command = L"\"" + fs::path(VESK_HOST_DIR "/vesk-embedded-test.exe").wstring() + L"\" first second";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION p{};
  ASSERT_TRUE(CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, dir.wstring().c_str(),
                             &startup, &p));
  processes.push_back(p);
  // With the letter "S" no bar and no stop form are ever seen.
  EXPECT_EQ(wait_window(p, L"TFOya", 1), nullptr);
  EXPECT_EQ(finish(processes.back()), 5);
  EXPECT_EQ(file("embedded.log"), "embedded first,second\r\n");
}

TEST_F(HostTest, ExitFromTheToolMenuClosesTheLauncherAndKeepsItsPlace) {
  PROCESS_INFORMATION& launcher = start(L"");
  HWND bar = wait_window(launcher, L"TFOya");
  ASSERT_NE(bar, nullptr);
  // Moves the bar to 123,234 first, so the saved position can be told from any default.
  SetWindowPos(bar, nullptr, 123, 234, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  std::this_thread::sleep_for(200ms);
  PostMessageW(bar, WM_RBUTTONDOWN, 0, MAKELPARAM(10, 10));  // a right press on the bar
  HWND menu = wait_window(launcher, L"#32768");
  ASSERT_NE(menu, nullptr);
  for (int key : {VK_UP, VK_RETURN}) {  // the last entry is Exit
    PostMessageW(menu, WM_KEYDOWN, key, 0);
    std::this_thread::sleep_for(150ms);
  }
  EXPECT_EQ(finish(launcher), 0);
  // The settings file lies beside the program, not in the test folder.
  std::ifstream in(fs::path(VESK_HOST_DIR "/VESK.INI"), std::ios::binary);
  std::stringstream settings;
  settings << in.rdbuf();
  EXPECT_NE(settings.str().find("Position=123,234"), std::string::npos) << settings.str();
}

TEST_F(HostTest, ALibraryPlantedBesideTheProgramUnderASystemLibrarysNameIsNotLoaded) {
  // The accessibility library is none of the system's known libraries: a
  // file of its name beside the program is found first unless the program
  // loads it from the system folder itself. Wine would take its own
  // library instead of any file; told to prefer files for this program
  // name, it searches as Windows does (Windows never reads the key).
  const wchar_t* key = L"Software\\Wine\\AppDefaults\\vesk-planted.exe\\DllOverrides";
  // The setting is written under the current user and removed after the run, before the results
  // are checked.
  HKEY overrides = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, key, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &overrides, nullptr),
            ERROR_SUCCESS);
  const wchar_t native_first[] = L"native,builtin";
  RegSetValueExW(overrides, L"oleacc", 0, REG_SZ, reinterpret_cast<const BYTE*>(native_first), sizeof native_first);
  RegCloseKey(overrides);
  // The copied program and the planted library share the test folder, so the library lies beside
  // the program.
  fs::copy_file(fs::path(host_exe()), dir / "vesk-planted.exe");
  fs::copy_file(fs::path(VESK_PLANTED_LIBRARY), dir / "oleacc.dll");
  program = (dir / "vesk-planted.exe").wstring();
  std::wstring path = script("planted.vsk", "PRINT POSACC(0, 5, 5) = POSACC(0, 5, 5)\r\n");
  // POSACC needs the accessibility library; the run must print True and leave no "planted.txt"
  // behind.
  EXPECT_EQ(run(*this, L"/unattended \"" + path + L"\""), 0);
  RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Wine\\AppDefaults\\vesk-planted.exe");
  EXPECT_EQ(log(), "True\r\n");
  EXPECT_FALSE(fs::exists(dir / "planted.txt"));
}

TEST_F(HostTest, TheRecordButtonIsDisabledWithoutARecorder) {
  // A copy of the launcher in a folder without RecVsk.dll.
  fs::copy_file(fs::path(host_exe()), dir / "lone.exe");
  program = (dir / "lone.exe").wstring();
  PROCESS_INFORMATION& launcher = start(L"");
  HWND bar = wait_window(launcher, L"TFOya");
  ASSERT_NE(bar, nullptr);
  // The buttons from left to right: load, save, play, record, tools.
  HWND load = child_with_id(bar, 100), record = child_with_id(bar, 103);
  ASSERT_NE(load, nullptr);
  ASSERT_NE(record, nullptr);
  EXPECT_TRUE(IsWindowEnabled(load));
  EXPECT_FALSE(IsWindowEnabled(record));
  PostMessageW(bar, WM_CLOSE, 0, 0);
  EXPECT_EQ(finish(launcher), 0);
}

TEST_F(HostTest, TheOpenDialogLoadsAScriptWithItsRepeatCount) {
  // Setting the open dialog's repeat-count field (1200) to 3 makes play run the script three
  // times, each with fresh globals.
  std::wstring path = script("counted.vsk", "PUBLIC n = 0\r\nn = n + 1\r\nPRINT n\r\n");
  PROCESS_INFORMATION& launcher = start(L"");
  HWND bar = wait_window(launcher, L"TFOya");
  ASSERT_NE(bar, nullptr);
  EXPECT_FALSE(IsWindowEnabled(GetDlgItem(bar, 102)));  // play waits for a script
  PostMessageW(bar, WM_COMMAND, 100, 0);                // the load button
  // "#32770" is the standard dialog class, so the open dialog is found by its class.
  HWND open = wait_window(launcher, L"#32770");
  ASSERT_NE(open, nullptr);
  HWND count = child_with_id(open, 1200);
  ASSERT_NE(count, nullptr) << "the repeat-count panel";
  SendMessageW(count, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"3"));
  HWND name = child_with_id(open, 0x47C);  // the file name box
  // When one identifier of the name box is not found, the other is tried.
  if (!name) name = child_with_id(open, 0x480);
  ASSERT_NE(name, nullptr);
  SendMessageW(name, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(path.c_str()));
  PostMessageW(open, WM_COMMAND, IDOK, 0);
  auto until = std::chrono::steady_clock::now() + 10s;
  // Play becomes enabled once the script has loaded, so it is polled for up to 10 seconds.
  while (!IsWindowEnabled(GetDlgItem(bar, 102)) && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(50ms);
  wchar_t caption[64] = {};
  GetWindowTextW(bar, caption, 64);
  EXPECT_STREQ(caption, L"counted.vsk");
  PostMessageW(bar, WM_COMMAND, 102, 0);  // play
  until = std::chrono::steady_clock::now() + 20s;
  while (log().size() < 9 && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(50ms);
  EXPECT_EQ(log(), "1\r\n1\r\n1\r\n");
  PostMessageW(bar, WM_CLOSE, 0, 0);
  EXPECT_EQ(finish(launcher), 0);
}

// A script that counts its runs in an INI file and asks for another run
// with POFF(P_VESK_REEXEC, option) until it has run three times; the option
// is its parameter.
std::string counting_script(const std::string& ini) {
  // READINI gives "" before the first run, which counts as 0. POFF ends the run, so only a run
  // that asks for no other, the third, writes its AFTER key.
  return "N = READINI(\"RUN\", \"N\", \"" + ini + "\")\r\n"
         "IF N = \"\" THEN N = 0\r\n"
         "N = VAL(N) + 1\r\n"
         "WRITEINI(\"RUN\", \"N\", N, \"" + ini + "\")\r\n"
         "IF N < 3 THEN POFF(P_VESK_REEXEC, VAL(PARAM_STR[0]))\r\n"
         "WRITEINI(\"RUN\", \"AFTER\" + N, \"yes\", \"" + ini + "\")\r\n";
}

TEST_F(HostTest, RunAgainStopsTheRunAndRunsTheScriptOnceMoreInThisProcess) {
  std::string ini = (dir / "count.ini").string();
  std::wstring path = raw_script("again.vsk", counting_script(ini));
  // The parameter 0 reruns the script in this process, and the process ends with 0 after the third
  // run.
  EXPECT_EQ(run(*this, L"/unattended \"" + path + L"\" 0"), 0);
  std::string counted = file("count.ini");
  EXPECT_NE(counted.find("N=3"), std::string::npos) << counted;
  // The runs that asked for another stopped at POFF.
  EXPECT_EQ(counted.find("AFTER1"), std::string::npos) << counted;
  EXPECT_NE(counted.find("AFTER3=yes"), std::string::npos) << counted;
}

TEST_F(HostTest, RunAgainWithOption1RestartsTheProgramWhichRunsTheScript) {
  std::string ini = (dir / "count.ini").string();
  std::wstring path = raw_script("restart.vsk", counting_script(ini));
  // The parameter 1 starts fresh processes and this one ends with 0 at once, so the INI file is
  // polled up to 600 times 50 ms, about 30 seconds.
  EXPECT_EQ(run(*this, L"/unattended \"" + path + L"\" 1"), 0);
  // The fresh processes run on their own: wait for the third run's mark.
  std::string counted;
  for (int tries = 0; tries < 600 && counted.find("AFTER3") == std::string::npos; ++tries) {
    Sleep(50);
    counted = file("count.ini");
  }
  EXPECT_NE(counted.find("N=3"), std::string::npos) << counted;
  EXPECT_EQ(counted.find("AFTER2"), std::string::npos) << counted;
  EXPECT_NE(counted.find("AFTER3=yes"), std::string::npos) << counted;
}

// vesk.exe's main thread is single-threaded for its windows, script
// threads are in the multithreaded apartment: an object made in either is
// used from the other through the global interface table, and one a thread
// made outlives the thread. The thread has ended when its slot is free
// again: a new thread then gets it.
TEST_F(HostTest, ObjectsCrossBetweenTheMainThreadsApartmentAndScriptThreads) {
  // The loop starts idle threads until one gets the worker's slot, which tells that the worker has
  // ended; k over 2000 caps the wait. The final PRINT then uses objects made in both apartments.
  std::wstring path = script("apartments.vsk",
                             "PUBLIC d = CREATEOLEOBJ(\"Scripting.Dictionary\")\r\nPUBLIC made = NOTHING\r\n"
                             "d.Add(\"main\", 1)\r\nfirst = THREAD worker()\r\nk = 0\r\nREPEAT\r\n"
                             "  SLEEP(0.01)\r\n  probe = THREAD idle()\r\n  k = k + 1\r\n"
                             "UNTIL probe = first OR k > 2000\r\n"
                             "PRINT d.Count + \" \" + d.Item[\"thread\"] + \" \" + made.Item[\"x\"]\r\n"
                             "PROCEDURE worker()\r\n  d.Add(\"thread\", \"from a thread\")\r\n"
                             "  made = CREATEOLEOBJ(\"Scripting.Dictionary\")\r\n"
                             "  made.Add(\"x\", \"made in a thread\")\r\nFEND\r\n"
                             "PROCEDURE idle()\r\nFEND\r\n");
  EXPECT_EQ(run(*this, L"/unattended \"" + path + L"\""), 0);
  EXPECT_EQ(log(), "2 from a thread made in a thread\r\n");
}

// Events of the test server reach the single-threaded main thread: fired
// during the call, fired from the server's own thread (queued, run in the
// wait), and fired through a marshalled proxy (a call into the main
// thread's apartment while it waits); by-reference replies go back.
TEST_F(HostTest, EventsReachTheSingleThreadedMainThreadWithTheirReplies) {
  // on_fired sets EVENT_PRM[2], the by-reference reply, which each firing returns as its result.
  std::wstring path = script("events.vsk",
                             "obj = CREATEOLEOBJ(\"VeskTest.Fixture\")\r\n"
                             "OLEEVENT(obj, \"DVeskEvents\", \"Fired\", \"on_fired\")\r\n"
                             "PRINT obj.FireEvent(\"now\", 1)\r\n"
                             "obj.FireFromThread(\"direct\", 2)\r\nPRINT wait_for(obj)\r\n"
                             "obj.FireFromThread(\"marshalled\", 3, TRUE)\r\nPRINT wait_for(obj)\r\n"
                             "FUNCTION wait_for(o)\r\n  RESULT = \"timed out\"\r\n  FOR i = 1 TO 400\r\n"
                             "    IFB o.ThreadFinished THEN\r\n      RESULT = o.ThreadReply\r\n      EXIT\r\n"
                             "    ENDIF\r\n    SLEEP(0.05)\r\n  NEXT\r\nFEND\r\n"
                             "PROCEDURE on_fired()\r\n  EVENT_PRM[2] = \"reply to \" + EVENT_PRM[0]\r\nFEND\r\n");
  EXPECT_EQ(run(*this, L"/unattended \"" + path + L"\""), 0);
  EXPECT_EQ(log(), "reply to now\r\nreply to direct\r\nreply to marshalled\r\n");
}


// Chooses the tool menu's entry for the executable builder on [bar] by its
// access character, "Vsk2Exe (&U)": one character the menu takes whenever
// its loop reads it (steps through the entries by arrow keys, each after a
// pause, lost one now and then).
void choose_builder_entry(const PROCESS_INFORMATION& launcher, HWND bar) {
  // A right press on the bar opens the tool menu, and 'u' chooses the builder entry by its access
  // character.
  PostMessageW(bar, WM_RBUTTONDOWN, 0, MAKELPARAM(10, 10));
  HWND menu = wait_window(launcher, L"#32768");
  ASSERT_NE(menu, nullptr);
  PostMessageW(menu, WM_CHAR, L'u', 0);
}

TEST_F(HostTest, TheToolMenuBuildsTheLoadedScriptOrSaysTheBuilderIsMissing) {
  std::wstring path = script("tool.vsk", "PRINT \"built by the menu\"\r\n");
  PROCESS_INFORMATION& launcher = start(L"/l \"" + path + L"\"");
  HWND bar = wait_window(launcher, L"TFOya");
  ASSERT_NE(bar, nullptr);
  // Play being enabled tells that the script has loaded before the builder is asked for.
  ASSERT_TRUE(eventually([&] { return IsWindowEnabled(GetDlgItem(bar, 102)); }, 10));
  choose_builder_entry(launcher, bar);
  // Vsk2Exe.exe, beside vesk.exe, builds "tool.exe" beside the script and
  // says so in a box of its own.
  HWND done = nullptr;
  // The builder's box is found by class and caption over all windows, since it belongs to another
  // process; the wait lasts up to 60 seconds.
  ASSERT_TRUE(eventually([&] { return (done = FindWindowW(L"#32770", L"Vsk2Exe")) != nullptr && IsWindowVisible(done); }, 60));
  EXPECT_NE(text_of_children(done).find(L"Built: "), std::wstring::npos) << text_of_children(done);
  PostMessageW(done, WM_COMMAND, IDOK, 0);
  EXPECT_TRUE(fs::exists(dir / "tool.exe"));
  PostMessageW(bar, WM_CLOSE, 0, 0);
  EXPECT_EQ(finish(launcher), 0);

  // A launcher in a folder without the builder.
  fs::copy_file(fs::path(host_exe()), dir / "lone.exe");
  program = (dir / "lone.exe").wstring();
  PROCESS_INFORMATION& lone = start(L"/l \"" + path + L"\"");
  bar = wait_window(lone, L"TFOya");
  ASSERT_NE(bar, nullptr);
  ASSERT_TRUE(eventually([&] { return IsWindowEnabled(GetDlgItem(bar, 102)); }, 10));
  choose_builder_entry(lone, bar);
  HWND missing = wait_window(lone, L"TFmsgDlg");
  ASSERT_NE(missing, nullptr);
  EXPECT_NE(text_of_children(missing).find(L"EXE Not Found :"), std::wstring::npos) << text_of_children(missing);
  EXPECT_NE(text_of_children(missing).find(L"Vsk2Exe.exe"), std::wstring::npos) << text_of_children(missing);
  click(child(missing, L"OK"));
  PostMessageW(bar, WM_CLOSE, 0, 0);
  EXPECT_EQ(finish(lone), 0);
}

}  // namespace
#endif

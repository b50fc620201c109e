// Vsk2Exe.exe as a whole: it runs vesk.exe's build step, writes a program,
// and the program runs the script it carries. Each test starts the real
// programs.
#ifdef _WIN32
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// The folder named by VESK_HOST_DIR holds Vsk2Exe.exe and the VESK.INI it reads and writes.
fs::path build_dir() { return fs::path(VESK_HOST_DIR); }

class BuildProcessTest : public ::testing::Test {
 protected:
  BuildProcessTest() {
    // The folder is named after the test so tests do not share files; removing it first clears
    // what an earlier, interrupted run left.
    dir = fs::temp_directory_path() /
          (std::string("vesk-vsk2exe-") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir / "lib");
  }
  ~BuildProcessTest() override {
    std::error_code ignored;
    fs::remove_all(dir, ignored);
  }

  // Binary mode keeps the "\r\n" line ends exactly as given.
  void write(const std::string& name, const std::string& text) { std::ofstream(dir / name, std::ios::binary) << text; }
  std::string read(const fs::path& path) const {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  // A script whose log goes to "run.log" in the test's folder.
  void script(const std::string& name, const std::string& body) {
    write(name, "OPTION LOGPATH=\"" + (dir / "run.log").string() + "\", LOGFILE=2\r\n" + body);
  }

  // Runs [program] with [arguments] in the test's folder; its standard
  // output and error go to "out.txt". The exit code, or -1 when it did not
  // end within a minute.
  int run(const fs::path& program, const std::wstring& arguments) {
    std::wstring command = L"\"" + program.wstring() + L"\" " + arguments;
    // The handle is made inheritable and CreateProcessW passes TRUE for inheriting, so the child
    // writes its output straight into out.txt.
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE out = CreateFileW((dir / "out.txt").wstring().c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit,
                             CREATE_ALWAYS, 0, nullptr);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = out;
    startup.hStdError = out;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    PROCESS_INFORMATION p{};
    bool started = CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, dir.wstring().c_str(),
                                  &startup, &p);
    // The child holds its own copy of the handle, so the test's copy is closed at once, whether or
    // not the start succeeded.
    CloseHandle(out);
    if (!started) return -2;
    // Stays -1 when the wait times out; the process is then killed and -1 is returned.
    DWORD code = static_cast<DWORD>(-1);
    if (WaitForSingleObject(p.hProcess, 60000) == WAIT_OBJECT_0)
      GetExitCodeProcess(p.hProcess, &code);
    else
      TerminateProcess(p.hProcess, 99);
    CloseHandle(p.hProcess);
    CloseHandle(p.hThread);
    return static_cast<int>(code);
  }
  int build(const std::wstring& arguments) { return run(build_dir() / "Vsk2Exe.exe", L"/build " + arguments); }
  std::string out() const { return read(dir / "out.txt"); }

  // The resource [name] of type "TEXT" of [program], as bytes.
  static std::string resource(const fs::path& program, const wchar_t* name) {
    HMODULE module = LoadLibraryExW(program.wstring().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (!module) return "<no program>";
    std::string bytes = "<none>";
    if (HRSRC found = FindResourceW(module, name, L"TEXT")) {
      const char* data = static_cast<const char*>(LockResource(LoadResource(module, found)));
      bytes.assign(data, SizeofResource(module, found));
    }
    FreeLibrary(module);
    return bytes;
  }
  static bool replace_resource(const fs::path& program, const wchar_t* name, const std::string& bytes) {
    HANDLE update = BeginUpdateResourceW(program.wstring().c_str(), FALSE);
    if (!update) return false;
    bool ok = UpdateResourceW(update, L"TEXT", name, MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL),
                              const_cast<char*>(bytes.data()), static_cast<DWORD>(bytes.size()));
    // A failed update is discarded rather than written; the result is true only when both the
    // update and the write succeeded.
    return EndUpdateResourceW(update, !ok) && ok;
  }

  // Only the files the test wrote (and [expected]) are in the folder.
  std::string other_files(std::initializer_list<std::string> expected) const {
    std::string others;
    // "lib" and "out.txt" are always present and are not counted; the names left over are joined
    // with spaces, and an empty result means no stray file.
    for (const fs::directory_entry& e : fs::directory_iterator(dir)) {
      std::string name = e.path().filename().string();
      if (name != "lib" && name != "out.txt" && std::find(expected.begin(), expected.end(), name) == expected.end())
        others += name + " ";
    }
    return others;
  }

  fs::path dir;
};

// [text] as UTF-16 with its byte-order mark.
std::string utf16_bytes(const std::wstring& text) {
  // FF FE marks little-endian UTF-16; each character adds its low byte and then its high byte, so
  // L"A" becomes FF FE 41 00.
  std::string bytes = "\xFF\xFE";
  for (wchar_t c : text) bytes += {static_cast<char>(c & 0xFF), static_cast<char>(c >> 8)};
  return bytes;
}

TEST_F(BuildProcessTest, TheBuiltProgramRunsTheScriptAndItsIncludedFileWithoutThem) {
  write("lib/greet.vsk", "PROCEDURE greet(who)\r\n  PRINT \"hello \" + who\r\nFEND\r\n");
  script("main.vsk", "CALL lib\\greet.vsk\r\ngreet(PARAM_STR[0] + \"/\" + PARAM_STR[1])\r\nEXITEXIT 3\r\n");
  // The flags "it" must come back as "TI", and the inherit text gains a trailing ";".
  ASSERT_EQ(build(L"main.vsk /flags it /inherit \"10,20;;500\""), 0) << out();
  EXPECT_NE(out().find("Built: "), std::string::npos) << out();
  EXPECT_NE(out().find("main.exe"), std::string::npos) << out();
  fs::path program = dir / "main.exe";
  ASSERT_TRUE(fs::exists(program));
  EXPECT_EQ(other_files({"main.vsk", "main.exe"}), "") << "no temporary file is left";
  EXPECT_EQ(resource(program, L"ADDFLG"), "TI");
  EXPECT_EQ(resource(program, L"ADDINHER"), utf16_bytes(L"10,20;;500;"));
  // The plain text "hello" must not appear anywhere in the stored script.
  EXPECT_EQ(resource(program, L"ADDSCRIPT").find("hello"), std::string::npos) << "the script is enciphered";

  // The program needs neither the script nor the file it included.
  fs::remove_all(dir / "lib");
  fs::remove(dir / "main.vsk");
  EXPECT_EQ(run(program, L"/unattended one \"two words\""), 3) << out();
  EXPECT_EQ(read(dir / "run.log"), "hello one/two words\r\n");
}

TEST_F(BuildProcessTest, ATamperedScriptResourceGivesAClearErrorNotACrash) {
  script("plain.vsk", "PRINT \"ran\"\r\n");
  ASSERT_EQ(build(L"plain.vsk /out tampered.exe"), 0) << out();
  fs::path program = dir / "tampered.exe";
  std::string stored = resource(program, L"ADDSCRIPT");
  ASSERT_GT(stored.size(), 40u);

  // One character of the enciphered text changed: the checksum refuses it.
  std::string changed = stored;
  // Flips the lowest bit of one byte near the end, which must be caught as damage, with exit code
  // 2.
  changed[changed.size() - 6] ^= 0x01;
  ASSERT_TRUE(replace_resource(program, L"ADDSCRIPT", changed));
  EXPECT_EQ(run(program, L"/unattended"), 2);
  EXPECT_NE(out().find("damaged"), std::string::npos) << out();
  EXPECT_NE(out().find("ADDSCRIPT"), std::string::npos) << out();

  // Bytes that are no text at all.
  std::string garbage;
  // Since 73 is odd, each run of 256 consecutive i gives every byte value once, so the bytes cover
  // all values.
  for (int i = 0; i < 600; ++i) garbage += static_cast<char>((i * 73 + 11) % 256);
  ASSERT_TRUE(replace_resource(program, L"ADDSCRIPT", garbage));
  EXPECT_EQ(run(program, L"/unattended"), 2);
  EXPECT_NE(out().find("unknown format: ADDSCRIPT"), std::string::npos) << out();
}

TEST_F(BuildProcessTest, AScriptThatWouldNotStartGivesTheMessageAndLeavesTheOldProgram) {
  // The IF has no matching end, so the build must fail with code 1, write no program and leave the
  // existing broken.exe untouched.
  script("broken.vsk", "PRINT 1\r\nIF 1 = 1 THEN\r\n  PRINT 2\r\n");
  write("broken.exe", "an older program");
  EXPECT_EQ(build(L"broken.vsk"), 1);
  EXPECT_FALSE(out().empty());
  EXPECT_EQ(out().find("Built"), std::string::npos) << out();
  EXPECT_EQ(read(dir / "broken.exe"), "an older program");
  EXPECT_EQ(other_files({"broken.vsk", "broken.exe"}), "");

  script("calls.vsk", "CALL lib\\missing.vsk\r\n");
  EXPECT_EQ(build(L"calls.vsk"), 1);
  EXPECT_NE(out().find("FILE Not Found :"), std::string::npos) << out();
  EXPECT_NE(out().find("MISSING.VSK"), std::string::npos) << out();
  EXPECT_FALSE(fs::exists(dir / "calls.exe"));

  // With no script named, the usage text is shown and the code is 2.
  EXPECT_EQ(build(L""), 2) << "no script";
  EXPECT_NE(out().find("usage"), std::string::npos) << out();
}


// The visible top-level window of [title] and class "#32770", waited for.
// A dialog is shown only after its initialisation has filled its fields;
// found earlier, what is read or set in it would be overwritten.
HWND wait_dialog(const wchar_t* title, int seconds) {
  auto until = GetTickCount64() + seconds * 1000ull;
  HWND found = nullptr;
  while (!((found = FindWindowW(L"#32770", title)) && IsWindowVisible(found)) && GetTickCount64() < until) Sleep(50);
  // Checked again because the loop also ends at the deadline, when nothing visible was found.
  return found && IsWindowVisible(found) ? found : nullptr;
}

TEST_F(BuildProcessTest, TheDialogBuildsWithTheChosenOptionsAndKeepsThemForNextTime) {
  script("chosen.vsk", "PRINT \"chosen\"\r\n");
  fs::path ini = build_dir() / "VESK.INI";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION p{};
  std::wstring command = L"\"" + (build_dir() / "Vsk2Exe.exe").wstring() + L"\" \"" + (dir / "chosen.vsk").wstring() + L"\"";
  ASSERT_TRUE(CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, dir.wstring().c_str(),
                             &startup, &p));
  HWND dialog = wait_dialog(L"Vsk2Exe (build a program)", 30);
  ASSERT_NE(dialog, nullptr);
  wchar_t output[MAX_PATH] = {};
  GetDlgItemTextW(dialog, 102, output, MAX_PATH);
  EXPECT_EQ(fs::path(output), dir / "chosen.exe") << "the program goes beside the script";
  SetDlgItemTextW(dialog, 102, (dir / "other.exe").wstring().c_str());
  SendDlgItemMessageW(dialog, 114, BM_SETCHECK, BST_CHECKED, 0);  // one running copy (M)
  SetDlgItemTextW(dialog, 122, L"900");                           // the log lines
  PostMessageW(dialog, WM_COMMAND, IDOK, 0);
  // FindWindowW matches the whole title, so this finds the window shown after the build, not the
  // options dialog.
  HWND done = wait_dialog(L"Vsk2Exe", 60);
  ASSERT_NE(done, nullptr);
  PostMessageW(done, WM_COMMAND, IDOK, 0);
  EXPECT_EQ(WaitForSingleObject(p.hProcess, 30000), WAIT_OBJECT_0);
  CloseHandle(p.hProcess);
  CloseHandle(p.hThread);

  // The output name was changed in the dialog, so nothing is written under the default name.
  EXPECT_FALSE(fs::exists(dir / "chosen.exe"));
  EXPECT_EQ(resource(dir / "other.exe", L"ADDFLG"), "M");
  EXPECT_EQ(resource(dir / "other.exe", L"ADDINHER"), utf16_bytes(L";;900;"));
  wchar_t saved[64] = {};
  GetPrivateProfileStringW(L"VSK2EXE", L"Flags", L"", saved, 64, ini.wstring().c_str());
  EXPECT_STREQ(saved, L"M");
  GetPrivateProfileStringW(L"VSK2EXE", L"Inherit", L"", saved, 64, ini.wstring().c_str());
  EXPECT_STREQ(saved, L";;900;");
  // Deleting the whole VSK2EXE section keeps the choices saved here from reaching later runs of
  // the dialog.
  WritePrivateProfileStringW(L"VSK2EXE", nullptr, nullptr, ini.wstring().c_str());
}

}  // namespace
#endif

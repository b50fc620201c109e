// The host's step for the executable builder: the script with its included
// files becomes one enciphered run text; a script that would not start
// gives the message instead.
#include "app/host/build_step.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "../runtime/run_support.h"
#include "app/container/script_container.h"
#include "platform/text_file.h"

namespace vesk::host {
namespace {

namespace fs = std::filesystem;

// Each test gets a fresh folder with a "lib" subfolder for included scripts, and an interpreter
// with the core builtins whose output goes to a recording host.
class BuildStepTest : public ::testing::Test {
 protected:
  // output is declared before interpreter, so it is built first and the interpreter is handed a
  // live object.
  BuildStepTest() : interpreter(output) {
    install_core_builtins(interpreter);
    dir = fs::temp_directory_path() /
          (std::string("vesk-build-step-") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir / "lib");
  }
  // Removal uses the error_code form so a failing removal cannot throw from a destructor.
  ~BuildStepTest() override {
    std::error_code ignored;
    fs::remove_all(dir, ignored);
  }
  // Writes [text] byte for byte, keeping its CR LF line ends, and gives the file's path in UTF-16
  // as the build step takes it.
  std::u16string write(const std::string& name, const std::string& text) {
    std::ofstream(dir / name, std::ios::binary) << text;
    return u16((dir / name).string());
  }
  // Runs the build step with the test folder as the place for its output files. An empty result
  // means the run text was written; otherwise it is the message.
  std::u16string step(const std::u16string& script) { return run_build_step(interpreter, script, u16(dir.string())); }
  std::string file(const std::string& name) const {
    std::ifstream in(dir / name, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  test::RecordingHost output;
  Interpreter interpreter;
  fs::path dir;
};

TEST_F(BuildStepTest, TheScriptAndItsIncludedFilesBecomeOneEncipheredRunText) {
  write("lib/greet.vsk", "PROCEDURE greet(who)\r\n  PRINT \"hidden \" + who\r\nFEND\r\n");
  std::u16string script = write("main.vsk", "CALL lib\\greet.vsk\r\ngreet(\"world\")  // a comment\r\n");
  // On success the run text lands in "$VSK_TEMP$.VSK" beside the script and no "$VSK_TEMP$.ERR" is
  // written.
  EXPECT_EQ(step(script), u"");
  std::string stored = file("$VSK_TEMP$.VSK");
  ASSERT_GE(stored.size(), 2u);
  EXPECT_EQ(stored.substr(0, 2), "\xFF\xFE");  // UTF-16 with its mark
  EXPECT_FALSE(fs::exists(dir / "$VSK_TEMP$.ERR"));
  std::optional<TextFileLines> lines = load_text_file(u16((dir / "$VSK_TEMP$.VSK").string()));
  ASSERT_TRUE(lines);
  std::u16string refused;
  // The stored lines must read back as a script container; the second callback records any refusal
  // text, which must stay empty.
  EXPECT_TRUE(read_script_container(lines->lines, u"x", {nullptr, [&](const std::u16string& t) { refused = t; }}));
  EXPECT_EQ(refused, u"");
  std::u16string all;
  for (const std::u16string& line : lines->lines) all += line + u"\n";
  // Names come out upper-cased in the run text (WHO, GREET) while the contents of string literals
  // keep their case.
  EXPECT_NE(all.find(u"PRINT \"hidden \" + WHO"), std::u16string::npos) << utf16_to_utf8(all);
  EXPECT_NE(all.find(u"GREET(\"world\")"), std::u16string::npos) << utf16_to_utf8(all);
  // The included file is in the text as a procedure of its own.
  EXPECT_NE(all.find(u"\\LIB\\GREET.VSK()\n"), std::u16string::npos) << utf16_to_utf8(all);
}

TEST_F(BuildStepTest, AScriptThatWouldNotStartGivesItsMessageAndNoRunText) {
  // The IF block is never closed, so the script would not start: the step returns a message and
  // stores no run text.
  std::u16string unclosed = write("unclosed.vsk", "PRINT 1\r\nIF 1 = 1 THEN\r\n  PRINT 2\r\n");
  std::u16string failure = step(unclosed);
  EXPECT_NE(failure, u"");
  EXPECT_FALSE(fs::exists(dir / "$VSK_TEMP$.VSK"));

  std::u16string missing_include = write("calls.vsk", "CALL nowhere.vsk\r\n");
  failure = step(missing_include);
  // Both a missing included file and a missing script give a message that starts with "FILE Not
  // Found :". The included file's name appears upper-cased.
  EXPECT_EQ(failure.rfind(u"FILE Not Found :", 0), 0u) << utf16_to_utf8(failure);
  EXPECT_NE(failure.find(u"NOWHERE.VSK"), std::u16string::npos) << utf16_to_utf8(failure);

  failure = step(u16((dir / "absent.vsk").string()));
  EXPECT_EQ(failure.rfind(u"FILE Not Found :", 0), 0u) << utf16_to_utf8(failure);
}

TEST_F(BuildStepTest, TheErrorFileHoldsTheMessageAsOneLine) {
  // The CR LF inside the message becomes two spaces, so the error file holds a single line.
  ASSERT_TRUE(write_build_error(u16(dir.string()), u"first\r\nsecond"));
  std::optional<TextFileLines> lines = load_text_file(u16((dir / "$VSK_TEMP$.ERR").string()));
  ASSERT_TRUE(lines);
  EXPECT_EQ(lines->lines, std::vector<std::u16string>{u"first  second"});
}

}  // namespace
}  // namespace vesk::host

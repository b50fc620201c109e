// POWERSHELL through its real call path, against the stand-in program
// (standin/powershell_standin.cpp) that the test's current folder holds:
// what command line it gets, and how its output comes back.
#ifdef _WIN32
#include <windows.h>

#include "builtin_test_support.h"

namespace vesk::test {
namespace {

class PowershellTest : public BuiltinTest {
 protected:
  void SetUp() override {
    GetCurrentDirectoryW(MAX_PATH, m_folder);
    ASSERT_TRUE(SetCurrentDirectoryW(L"" VESK_POWERSHELL_STANDIN));
  }
  void TearDown() override { SetCurrentDirectoryW(m_folder); }

  // The output of POWERSHELL(COMMAND, arguments...) for [command].
  std::string run(const std::u16string& command, const std::string& arguments = "") {
    set("COMMAND", Value::string(command));
    return text("POWERSHELL(COMMAND" + arguments + ")");
  }

 private:
  wchar_t m_folder[MAX_PATH] = {};
};

TEST_F(PowershellTest, CapturedOutputIsReadAsUtf8WithoutTheEchoedSetting) {
  // The stand-in answers with the command it got, in UTF-8 after the
  // output setting: Japanese text survives an English code page.
  EXPECT_EQ(run(u"Write-Output 日本語"), "Write-Output 日本語\r\n");
}

TEST_F(PowershellTest, QuotesAreEscapedUnlessAlreadyEscapedOrOption2) {
  EXPECT_EQ(run(u"echo \"a b\" \\\"kept\\\""), "echo \\\"a b\\\" \\\"kept\\\"\r\n");
  EXPECT_EQ(run(u"echo \"a b\"", ", 0, 0, 2"), "echo \"a b\"\r\n");
}

TEST_F(PowershellTest, Option1LeavesTheOutputInTheAnsiCodePage) {
  // Without the setting the stand-in writes ANSI bytes, which are no UTF-8.
  EXPECT_EQ(run(u"echo café", ", 0, 0, 1"), "echo café\r\n");
}

TEST_F(PowershellTest, NothingIsCapturedWithoutWaitingOrWithAWindow) {
  EXPECT_EQ(run(u"echo shown", ", 0, 1"), "");
  EXPECT_EQ(run(u"echo not waited for", ", 1"), "");
}

}  // namespace
}  // namespace vesk::test
#endif

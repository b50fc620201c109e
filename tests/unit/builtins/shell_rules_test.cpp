// How EXEC reads a command line, how DOSCMD and POWERSHELL build theirs and
// decode what they capture, and KINDOFOS's version codes.
#include "builtins/core/shell_rules.h"

#include <gtest/gtest.h>

#include "support/utf.h"

namespace vesk::shell {
namespace {

TEST(ExecCommandLine, ProgramFolderNameAndExtension) {
  EXPECT_EQ(program_folder(u"\"C:\\Program Files\\Tool\\t.exe\" \"D:\\data\\f.txt\""), u"C:\\Program Files\\Tool");
  EXPECT_EQ(program_folder(u"C:\\tools\\t.exe D:\\data\\f.txt"), u"C:\\tools");
  EXPECT_EQ(program_folder(u"C:\\t.exe"), u"C:\\");
  EXPECT_EQ(program_folder(u"notepad.exe C:\\x\\a.txt"), u"");

  EXPECT_EQ(program_name(u"explorer"), u"EXPLORER");
  EXPECT_EQ(program_name(u"C:\\WINDOWS\\Explorer.exe /e,C:\\"), u"EXPLORER");
  EXPECT_EQ(program_name(u"\"C:\\My Tools\\run.bat\" x"), u"RUN.BAT");

  EXPECT_EQ(command_extension(u"control desk.cpl,,1"), u".CPL");
  EXPECT_EQ(command_extension(u"winhlp32 C:\\help\\app.hlp"), u".HLP");
  EXPECT_EQ(command_extension(u"C:\\a.b\\notepad"), u"");
}

TEST(ExecCommandLine, KindDecidesWhichWindowIsLookedFor) {
  EXPECT_EQ(exec_kind(u"explorer.exe C:\\"), ExecKind::Explorer);
  EXPECT_EQ(exec_kind(u"control main.cpl"), ExecKind::ControlPanel);
  EXPECT_EQ(exec_kind(u"winhlp32 x.HLP"), ExecKind::Help);
  EXPECT_EQ(exec_kind(u"notepad C:\\explorer.txt"), ExecKind::Program);
  EXPECT_TRUE(is_kind_window(ExecKind::Explorer, u"CABINETWCLASS"));
  EXPECT_TRUE(is_kind_window(ExecKind::Explorer, u"EXPLORERWCLASS"));
  EXPECT_TRUE(is_kind_window(ExecKind::ControlPanel, u"#32770"));
  EXPECT_FALSE(is_kind_window(ExecKind::Help, u"#32770"));
  EXPECT_FALSE(is_kind_window(ExecKind::Program, u"NOTEPAD"));
}

TEST(DoscmdCommandLine, LinesAreTrimmedJoinedAndQuoted) {
  EXPECT_EQ(join_command_lines(u"  cd C:\\temp \r\n\r\n\tdir /b\n\necho end  \r"), u"cd C:\\temp & dir /b & echo end");
  EXPECT_EQ(join_command_lines(u"\r\n \n"), u"");
  EXPECT_EQ(doscmd_command_line(u"cd \\\r\ndir", false), u"CMD /C \"cd \\ & dir\"");
  EXPECT_EQ(doscmd_command_line(u"ver", true), u"CMD /U/C ver");
  // A command that already begins with two quotes is left for the
  // interpreter's own quote rule.
  EXPECT_EQ(doscmd_command_line(u"\"\"C:\\a b\\t.exe\" \"x y\"\"", false), u"CMD /C \"\"C:\\a b\\t.exe\" \"x y\"\"");
}

TEST(DoscmdOutput, UnicodeBytesAndNuls) {
  using namespace std::string_literals;
  EXPECT_EQ(utf16_output("a\0\xE5\x65\x0D\0\x0A\0z"s), u"a\u65E5\r\n");  // the odd last byte is dropped
  EXPECT_EQ(utf16_output(""), u"");
  EXPECT_EQ(without_nuls(u"a\0b\0"s), u"a b ");
}

TEST(PowershellCommandLine, QuotesAreEscapedOnceAndTheSettingLeadsCapture) {
  EXPECT_EQ(escape_quotes(u"echo \"a b\""), u"echo \\\"a b\\\"");
  EXPECT_EQ(escape_quotes(u"echo \\\"kept\\\" \"new\""), u"echo \\\"kept\\\" \\\"new\\\"");
  EXPECT_EQ(escape_quotes(u"no quotes"), u"no quotes");
  EXPECT_EQ(powershell_command_line(u"Get-Date", false), u"powershell Get-Date");
  EXPECT_EQ(powershell_command_line(u"Get-Date", true),
            u"powershell [Console]::OutputEncoding=[Text.Encoding]::UTF8;Get-Date");
}

TEST(PowershellOutput, Utf8OnlyWhenItReadsDifferentlyAndValidly) {
  std::string japanese = utf16_to_utf8(u"日本語\r\n");
  // The ANSI reading of UTF-8 bytes differs: the UTF-8 reading wins.
  EXPECT_EQ(powershell_output(japanese, u"(mojibake)"), u"日本語\r\n");
  // ASCII reads the same either way.
  EXPECT_EQ(powershell_output("abc", u"abc"), u"abc");
  // Bytes that are no UTF-8 (a code-page text) keep their ANSI reading.
  EXPECT_EQ(powershell_output("\x93\xfa", u"日"), u"日");
  // The echoed setting and NULs go.
  std::string echoed = "[Console]::OutputEncoding=[Text.Encoding]::UTF8;x";
  echoed += '\0';
  EXPECT_EQ(powershell_output(echoed, u"?"), u"x ");
}

TEST(VersionCode, EverySystemGeneration) {
  EXPECT_EQ(version_code(4, 0, false), 11);
  EXPECT_EQ(version_code(4, 10, false), 11);
  EXPECT_EQ(version_code(5, 0, false), 12);
  EXPECT_EQ(version_code(5, 1, false), 13);
  EXPECT_EQ(version_code(5, 2, true), 14);
  EXPECT_EQ(version_code(6, 0, false), 20);
  EXPECT_EQ(version_code(6, 0, true), 21);
  EXPECT_EQ(version_code(6, 1, false), 22);
  EXPECT_EQ(version_code(6, 1, true), 21);
  EXPECT_EQ(version_code(6, 2, false), 23);
  EXPECT_EQ(version_code(6, 2, true), 24);
  EXPECT_EQ(version_code(6, 3, false), 25);
  EXPECT_EQ(version_code(6, 3, true), 25);
  EXPECT_EQ(version_code(10, 0, false), 62);
}

}  // namespace
}  // namespace vesk::shell

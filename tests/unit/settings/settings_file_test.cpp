// The settings file's INI engine: lookup and placement rules, encodings,
// the location rules and the move to the application-data folder.
#include "app/settings/settings_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/platform.h"

#include <unistd.h>

namespace vesk {
namespace {

// A settings file that does not pause between tries.
class QuickSettings : public SettingsFile {
 public:
  // The subclass only clears the retry pause, so every copy that settings() returns fails at once
  // instead of waiting.
  explicit QuickSettings(SettingsPlaces places) : SettingsFile(std::move(places)) { set_retry_pause_ms(0); }
};

class SettingsFileTest : public testing::Test {
 protected:
  SettingsFileTest() {
    // The process number keeps two checkouts (or two builds) that test at
    // the same time out of each other's folders.
    m_root = std::filesystem::temp_directory_path() /
             ("vesk-settings-" + std::to_string(::getpid()) + "-" +
              std::string(testing::UnitTest::GetInstance()->current_test_info()->name()));
    // Removes whatever an earlier run left in the folder.
    clear();
    std::filesystem::create_directories(m_root / "prog");
    // The fields are the program folder, the file name and the application-data folder, all under
    // the test root.
    m_places = {path("prog"), u"VESK.INI", path("appdata/VESK")};
  }
  ~SettingsFileTest() override { clear(); }

  // Read-only flags are cleared first, since some tests set them. The error_code overload keeps
  // remove_all from throwing during destruction.
  void clear() {
    std::error_code ignored;
    if (std::filesystem::exists(m_root))
      for (auto& e : std::filesystem::recursive_directory_iterator(m_root))
        if (e.is_regular_file()) platform::set_read_only(e.path().u16string(), false);
    std::filesystem::remove_all(m_root, ignored);
  }
  // make_preferred turns the separators into the platform's own.
  std::u16string path(const std::string& name) const { return (m_root / name).make_preferred().u16string(); }
  void put(const std::string& name, std::string_view bytes) const {
    ASSERT_TRUE(platform::replace_file_bytes(path(name), bytes));
  }
  std::string bytes(const std::string& name) const {
    return platform::read_file_bytes(path(name)).value_or("<none>");
  }
  // [file] in the one spelling the platform gives full paths.
  std::u16string full(const std::string& name) const { return platform::absolute_path(path(name)); }
  // Each call builds a new object from m_places, and the tests use this to act out a fresh start
  // of the program.
  QuickSettings settings() const { return QuickSettings(m_places); }

  std::filesystem::path m_root;
  SettingsPlaces m_places;
};

constexpr const char* k_program_file = "prog/VESK.INI";
constexpr const char* k_app_file = "appdata/VESK/VESK.INI";

TEST_F(SettingsFileTest, AnsiFileTurnsUtf8OnlyForAValueOutsideTheCodePage) {
  put("a.ini", "[SET]\r\nA=1\r\n");
  QuickSettings s = settings();
  ASSERT_TRUE(s.write(u"SET", u"B", u"2", path("a.ini")));
  // A plain single-byte file gets ASCII entries appended under the section, with its bytes left as
  // they were.
  EXPECT_EQ(bytes("a.ini"), "[SET]\r\nA=1\r\nB=2\r\n");
  // Thai has no form in the Western or the Japanese code page.
  ASSERT_TRUE(s.write(u"SET", u"C", u"\u0E01", path("a.ini")));
  // The file now holds the character's UTF-8 form with no byte-order mark added, and it reads back
  // as the same character.
  EXPECT_EQ(bytes("a.ini"), "[SET]\r\nA=1\r\nB=2\r\nC=\xE0\xB8\x81\r\n");
  EXPECT_EQ(s.read(u"SET", u"C", path("a.ini")), u"\u0E01");
  ASSERT_TRUE(s.write(u"new", u"k", u"v", path("new.ini")));
  // Writing to a missing file creates it with the section header.
  EXPECT_EQ(bytes("new.ini"), "[new]\r\nk=v\r\n");
}

TEST_F(SettingsFileTest, FilesKeepTheirEncoding) {
  // UTF-16 little-endian with its byte-order mark: 2 bytes of mark plus 5 characters of 2 bytes
  // each make 12.
  put("u16.ini", std::string("\xFF\xFE[\0S\0]\0\r\0\n\0", 12));
  put("bom.ini", "\xEF\xBB\xBF[S]\r\n");
  put("u8.ini", "[S]\r\nx=\xC3\xA4\r\n");
  QuickSettings s = settings();
  ASSERT_TRUE(s.write(u"S", u"k", u"v", path("u16.ini")));
  // "k=v\r\n" adds 5 two-byte characters to the 12 bytes, giving 22, so the file stays UTF-16.
  EXPECT_EQ(bytes("u16.ini"), std::string("\xFF\xFE[\0S\0]\0\r\0\n\0k\0=\0v\0\r\0\n\0", 22));
  ASSERT_TRUE(s.remove(u"S", u"k", path("u16.ini")));
  // Removing the entry restores the exact earlier bytes.
  EXPECT_EQ(bytes("u16.ini"), std::string("\xFF\xFE[\0S\0]\0\r\0\n\0", 12));
  ASSERT_TRUE(s.write(u"S", u"k", u"v", path("bom.ini")));
  EXPECT_EQ(bytes("bom.ini"), "\xEF\xBB\xBF[S]\r\nk=v\r\n");
  ASSERT_TRUE(s.write(u"S", u"k", u"v", path("u8.ini")));
  // The existing non-ASCII bytes are kept as they were, and no byte-order mark is added.
  EXPECT_EQ(bytes("u8.ini"), "[S]\r\nx=\xC3\xA4\r\nk=v\r\n");
}

TEST_F(SettingsFileTest, FirstSectionAndFirstKeyWin) {
  // A key before any section header is ignored. Of two equal keys the first is read, and a
  // repeated [S] header is not searched.
  put("a.ini", "k=outside\r\n[S]\r\nK=first\r\nK=second\r\n[S]\r\nother=1\r\n");
  QuickSettings s = settings();
  EXPECT_EQ(s.read(u"S", u"k", path("a.ini")), u"first");
  EXPECT_EQ(s.read(u"S", u"other", path("a.ini")), u"");
  using Entries = std::vector<std::pair<std::u16string, std::u16string>>;
  // Only the first K is listed, and the section name matches despite its spaces and case.
  EXPECT_EQ(s.read_section(u" s ", path("a.ini")), (Entries{{u"K", u"first"}}));
  EXPECT_EQ(s.read_section(u"none", path("a.ini")), Entries{});
  ASSERT_TRUE(s.write(u"S", u"k", u"new", path("a.ini")));
  ASSERT_TRUE(s.write(u"S", u"other", u"2", path("a.ini")));
  // The first K takes the caller's spelling and new value, while the second K stays. The new key
  // goes into the first [S], not the later one.
  EXPECT_EQ(bytes("a.ini"), "k=outside\r\n[S]\r\nk=new\r\nK=second\r\nother=2\r\n[S]\r\nother=1\r\n");
}

TEST_F(SettingsFileTest, NamesCompareTrimmedWithoutCaseAndValuesAreTrimmed) {
  // A byte-order mark, indentation, spaces inside the brackets and a non-ASCII capital all precede
  // the data. The value keeps its inner "a = b" and loses only the outer spaces, so only the first
  // '=' splits the line.
  put("a.ini", "\xEF\xBB\xBF  [ \xC3\x84pfel ]  \r\n  Key  =  a = b  \r\n");
  QuickSettings s = settings();
  EXPECT_EQ(s.read(u" \u00E4PFEL", u"KEY ", path("a.ini")), u"a = b");
  ASSERT_TRUE(s.write(u"\u00E4pfel", u" kEy ", u"c", path("a.ini")));
  // The rewritten line loses its indentation and takes the caller's trimmed key spelling.
  EXPECT_EQ(bytes("a.ini"), "\xEF\xBB\xBF  [ \xC3\x84pfel ]  \r\nkEy=c\r\n");
}

TEST_F(SettingsFileTest, NewEntryGoesUnderTheSectionsLastLine) {
  put("two.ini", "[A]\r\nx=1\r\n\r\n\r\n[B]\r\ny=2\r\n");
  put("five.ini", "[A]\r\nx=1\r\n\r\n\r\n\r\n\r\n\r\n[B]\r\n");
  put("end.ini", "[A]\r\nx=1\r\n\r\n");
  QuickSettings s = settings();
  ASSERT_TRUE(s.write(u"A", u"z", u"3", path("two.ini")));
  // The new entry goes after the section's last non-blank line, above the blank lines that lead to
  // [B].
  EXPECT_EQ(bytes("two.ini"), "[A]\r\nx=1\r\nz=3\r\n\r\n\r\n[B]\r\ny=2\r\n");
  // Only three blank lines are looked back over.
  ASSERT_TRUE(s.write(u"A", u"z", u"3", path("five.ini")));
  // With five blank lines before [B], z lands after the first two, leaving three blank lines below
  // it.
  EXPECT_EQ(bytes("five.ini"), "[A]\r\nx=1\r\n\r\n\r\nz=3\r\n\r\n\r\n\r\n[B]\r\n");
  ASSERT_TRUE(s.write(u"A", u"z", u"3", path("end.ini")));
  ASSERT_TRUE(s.write(u"C", u"w", u"4", path("end.ini")));
  // At the end of the file the trailing blank line is not looked back over, so z goes under it.
  // The new section [C] is appended with no blank line before it.
  EXPECT_EQ(bytes("end.ini"), "[A]\r\nx=1\r\n\r\nz=3\r\n[C]\r\nw=4\r\n");
}

TEST_F(SettingsFileTest, DeletesAKeyOrAWholeSection) {
  put("a.ini", "[A]\r\nk=1\r\nk=2\r\n\r\n[B]\r\nm=3\r\n[C]\r\n");
  QuickSettings s = settings();
  // Only the first of the two k lines is removed, and the section and key match without regard to
  // case.
  ASSERT_TRUE(s.remove(u"a", u"K", path("a.ini")));
  EXPECT_EQ(bytes("a.ini"), "[A]\r\nk=2\r\n\r\n[B]\r\nm=3\r\n[C]\r\n");
  ASSERT_TRUE(s.remove(u"A", u"", path("a.ini")));
  // An empty key removes the whole section, together with the blank line that followed it.
  EXPECT_EQ(bytes("a.ini"), "[B]\r\nm=3\r\n[C]\r\n");
  EXPECT_TRUE(s.remove(u"B", u"none", path("a.ini")));
  // A missing key and a missing file both count as success, and no file is created.
  EXPECT_TRUE(s.remove(u"X", u"", path("missing.ini")));
  EXPECT_FALSE(std::filesystem::exists(m_root / "missing.ini"));
}

TEST_F(SettingsFileTest, AFailedWriteLeavesTheOldFileWhole) {
  put("a.ini", "[S]\r\nk=1\r\n");
  ASSERT_TRUE(platform::set_read_only(path("a.ini"), true));
  QuickSettings s = settings();
  EXPECT_FALSE(s.write(u"S", u"k", u"2", path("a.ini")));
  EXPECT_FALSE(s.remove(u"S", u"", path("a.ini")));
  EXPECT_EQ(bytes("a.ini"), "[S]\r\nk=1\r\n");
  // Nothing but the file and the program folder: no temporary file is left.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(m_root), {}), 2);
  // A write to an explicit file does not move the settings to the application-data folder.
  EXPECT_FALSE(std::filesystem::exists(m_root / "appdata"));  // an explicit file never moves
  EXPECT_EQ(s.read(u"S", u"k", path("a.ini")), u"1");
}

TEST_F(SettingsFileTest, ReadOnlyModeWritesOnlyExplicitFiles) {
  QuickSettings s = settings();
  s.set_read_only(true);
  // In read-only mode the default file is neither written nor created, while an explicit file
  // still is.
  EXPECT_FALSE(s.write(u"SET", u"k", u"1"));
  EXPECT_FALSE(std::filesystem::exists(m_root / k_program_file));
  EXPECT_TRUE(s.write(u"SET", u"k", u"1", path("a.ini")));
  s.set_read_only(false);
  EXPECT_TRUE(s.write(u"SET", u"k", u"1"));
  EXPECT_EQ(bytes(k_program_file), "[SET]\r\nk=1\r\n");
}

TEST_F(SettingsFileTest, RefusedProgramFolderMovesTheSettingsToAppData) {
  put(k_program_file, "[SET]\r\nA=1\r\n");
  ASSERT_TRUE(platform::set_read_only(path(k_program_file), true));
  QuickSettings s = settings();
  // Before probe() the path is still the program folder's file. probe() copies it to the
  // application-data folder and leaves the original unchanged.
  EXPECT_EQ(platform::absolute_path(s.path()), full(k_program_file));
  s.probe();
  EXPECT_TRUE(s.in_app_data());
  EXPECT_EQ(platform::absolute_path(s.path()), full(k_app_file));
  EXPECT_EQ(bytes(k_app_file), "[SET]\r\nA=1\r\n");
  ASSERT_TRUE(s.write(u"SET", u"B", u"2"));
  EXPECT_EQ(bytes(k_app_file), "[SET]\r\nA=1\r\nB=2\r\n");
  EXPECT_EQ(s.read(u"SET", u"A"), u"1");
  EXPECT_EQ(bytes(k_program_file), "[SET]\r\nA=1\r\n");
}

TEST_F(SettingsFileTest, MissingProgramFolderStartsTheFileInAppData) {
  m_places.program_folder = path("no/such/folder");
  QuickSettings s = settings();
  // The program folder does not exist, so the first write creates the file in the application-data
  // folder. start_up() on a new object then finds it there.
  ASSERT_TRUE(s.write(u"SET", u"Position", u"10,20"));
  EXPECT_EQ(bytes(k_app_file), "[SET]\r\nPosition=10,20\r\n");
  QuickSettings next = settings();  // the next start
  next.start_up();
  EXPECT_TRUE(next.in_app_data());
  EXPECT_EQ(next.read(u"SET", u"Position"), u"10,20");
}

TEST_F(SettingsFileTest, StartUpNeedsAPositionInAppData) {
  ASSERT_TRUE(platform::create_directory(path("appdata/VESK")));
  put(k_program_file, "[SET]\r\nwhere=program\r\n");
  // An empty Position keeps the program folder's file. A non-empty one switches to application
  // data, and the section and key match despite case and the spaces around '='.
  put(k_app_file, "[SET]\r\nPosition=\r\nwhere=app\r\n");
  QuickSettings s = settings();
  s.start_up();
  EXPECT_FALSE(s.in_app_data());
  EXPECT_EQ(s.read(u"SET", u"where"), u"program");
  put(k_app_file, "[set]\r\nposition = 1\r\nwhere=app\r\n");
  s.start_up();
  EXPECT_TRUE(s.in_app_data());
  EXPECT_EQ(s.read(u"SET", u"where"), u"app");
}

TEST_F(SettingsFileTest, OnlyExistingFileIsUsedAndTheLocationFollows) {
  ASSERT_TRUE(platform::create_directory(path("appdata/VESK")));
  put(k_app_file, "[SET]\r\nwhere=app\r\n");
  QuickSettings s = settings();
  // When only the application-data file exists, the path points there even without start_up().
  EXPECT_EQ(platform::absolute_path(s.path()), full(k_app_file));
  EXPECT_EQ(s.read(u"SET", u"where"), u"app");
  EXPECT_TRUE(s.in_app_data());
}

TEST_F(SettingsFileTest, ExplicitNamesCountFromTheCurrentDirectory) {
  std::u16string start = platform::current_directory();
  ASSERT_TRUE(platform::set_current_directory(path("prog")));
  QuickSettings s = settings();
  // Relative explicit names count from the current directory, not the program folder. Both
  // separators give the same full path, joined with a backslash.
  std::u16string here = platform::current_directory() + u"\\x.ini";
  EXPECT_EQ(s.resolve_explicit(u"x.ini"), here);
  EXPECT_EQ(s.resolve_explicit(u".\\x.ini"), here);
  EXPECT_EQ(s.resolve_explicit(u"./x.ini"), here);
  EXPECT_EQ(s.resolve_explicit(u"..\\x.ini"), s.resolve_explicit(u"../x.ini"));
  EXPECT_TRUE(s.write(u"S", u"k", u"1", u"..\\x.ini"));
  EXPECT_TRUE(s.write(u"S", u"k", u"1", u"x.ini"));
  // The current directory is shared by the whole process, so it is set back before the later
  // checks.
  platform::set_current_directory(start);
  // "..\x.ini" landed in the test root and "x.ini" in prog.
  EXPECT_TRUE(std::filesystem::exists(m_root / "x.ini"));
  EXPECT_TRUE(std::filesystem::exists(m_root / "prog" / "x.ini"));
}

std::u16string key(int thread, int n) {
  // "k" plus a letter for the thread and one for the index: 4 threads and 20 indices give 80
  // different keys.
  return {u'k', static_cast<char16_t>(u'a' + thread), static_cast<char16_t>(u'a' + n)};
}

TEST_F(SettingsFileTest, WritesFromManyThreadsAllLand) {
  QuickSettings s = settings();
  std::vector<std::thread> threads;
  // Four threads write to the same default file at once. Every key must read back afterwards, so
  // no write may be lost when another thread rewrites the file.
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&s, t] {
      for (int i = 0; i < 20; ++i)
        s.write(u"S", key(t, i), u"v");
    });
  for (std::thread& t : threads) t.join();
  for (int t = 0; t < 4; ++t)
    for (int i = 0; i < 20; ++i)
      EXPECT_EQ(s.read(u"S", key(t, i)), u"v") << t << " " << i;
}

}  // namespace
}  // namespace vesk

namespace vesk {
namespace {

TEST_F(SettingsFileTest, NamesThatWouldNotReadBackAreRefused) {
  QuickSettings s = settings();
  // A ']' in a section name, an '=' in a key, and a key that starts with '[' after trimming would
  // be read back differently, so they are refused. No file is created.
  EXPECT_FALSE(s.write(u"a]b", u"k", u"1", path("a.ini")));
  EXPECT_FALSE(s.write(u"S", u"k=x", u"1", path("a.ini")));
  EXPECT_FALSE(s.write(u"S", u" [k", u"]", path("a.ini")));
  EXPECT_EQ(bytes("a.ini"), "<none>");
  // A '[' at the start of the section name, a ']' in the key and '=' or ']' in the value still
  // read back, so they are accepted.
  ASSERT_TRUE(s.write(u"[S", u"k]", u"a=b]", path("a.ini")));
  EXPECT_EQ(s.read(u"[S", u"k]", path("a.ini")), u"a=b]");
}

TEST_F(SettingsFileTest, ALineBreakInAValueCannotMakeUpEntries) {
  QuickSettings s = settings();
  ASSERT_TRUE(s.write(u"SET", u"A", u"1\r\n[EVIL]\r\nB=2", path("a.ini")));
  // Each CR and LF becomes one space, so the value stays on one line and no [EVIL] section
  // appears.
  EXPECT_EQ(bytes("a.ini"), "[SET]\r\nA=1  [EVIL]  B=2\r\n");
  EXPECT_EQ(s.read(u"EVIL", u"B", path("a.ini")), u"");
}

}  // namespace
}  // namespace vesk

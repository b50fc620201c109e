// The confinement the fuzz targets put on file names: inside the folder
// everything works as before; any other name, however it is spelt, names
// no file, and what lies there is neither read, listed, changed nor made.
#ifndef _WIN32
#include "platform/portable/file_confinement.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include "platform/platform.h"
#include "support/utf.h"

namespace vesk::platform {
namespace {

class FileConfinement : public testing::Test {
 protected:
  void SetUp() override {
    // A folder of the test's own: ctest runs the tests of this fixture side by side.
    m_root = std::filesystem::temp_directory_path() /
             ("vesk-confinement-" + std::to_string(::getpid()) + "-" +
              testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(m_root);
    std::filesystem::create_directories(m_root / "inside");
    std::filesystem::create_directories(m_root / "outside");
    std::ofstream(m_root / "outside" / "kept.txt") << "kept";
    std::ofstream(m_root / "inside-twin.txt") << "twin";
    m_directory = std::filesystem::current_path();
    std::filesystem::current_path(m_root / "inside");
    confine_files(path("inside"));
  }
  void TearDown() override {
    confine_files(u"");
    std::filesystem::current_path(m_directory);
    std::filesystem::remove_all(m_root);
  }
  std::u16string path(const std::string& name) const { return utf8_to_utf16((m_root / name).string()); }

  std::filesystem::path m_root, m_directory;
};

TEST_F(FileConfinement, InsideTheFolderFilesWorkByAnyName) {
  EXPECT_TRUE(replace_file_bytes(u"a.txt", "1"));
  EXPECT_EQ(read_file_bytes(path("inside/a.txt")).value_or(""), "1");
  EXPECT_TRUE(create_directory(u"sub\\deeper"));
  EXPECT_TRUE(replace_file_bytes(u"sub/../sub/deeper/b.txt", "2"));
  EXPECT_EQ(list_directory(u"sub\\deeper", u"*").size(), 1u);
  EXPECT_TRUE(file_exists(path("inside/sub/deeper/b.txt")));
  EXPECT_TRUE(delete_file(u".\\a.txt"));
  EXPECT_TRUE(directory_exists(path("inside")));
}

TEST_F(FileConfinement, NamesOutsideNameNoFile) {
  for (std::u16string outside : {path("outside/kept.txt"), std::u16string(u"..\\outside\\kept.txt"),
                                 std::u16string(u"C:..\\outside/kept.txt"), std::u16string(u"sub\\..\\..\\outside\\kept.txt"),
                                 path("inside/../outside/kept.txt")}) {
    SCOPED_TRACE(utf16_to_utf8(outside));
    EXPECT_FALSE(file_exists(outside));
    EXPECT_FALSE(read_file_bytes(outside));
    EXPECT_FALSE(replace_file_bytes(outside, "lost"));
    EXPECT_FALSE(set_read_only(outside, true));
    EXPECT_FALSE(hold_file(outside));
    EXPECT_EQ(file_time_dos(outside), -1);
    EXPECT_FALSE(delete_file(outside));
  }
  // A folder whose name begins with the confined folder's is outside too.
  EXPECT_FALSE(file_exists(path("inside-twin.txt")));
  EXPECT_TRUE(list_directory(path("outside"), u"*").empty());
  EXPECT_TRUE(list_directory(u"\\", u"*").empty());
  EXPECT_FALSE(directory_exists(path("outside")));
  EXPECT_FALSE(create_directory(path("outside/made")));
  EXPECT_FALSE(set_current_directory(u".."));
  EXPECT_EQ(current_directory(), absolute_path(path("inside")));

  confine_files(u"");
  EXPECT_EQ(read_file_bytes(path("outside/kept.txt")).value_or(""), "kept");
  EXPECT_FALSE(std::filesystem::exists(m_root / "outside" / "made"));
  EXPECT_TRUE(std::filesystem::exists(m_root / "inside-twin.txt"));
}

}  // namespace
}  // namespace vesk::platform
#endif

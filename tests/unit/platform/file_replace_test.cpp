// Replacing a file's bytes: nothing planted beside the file is followed, a
// symbolic link is written through, hard links keep seeing the file, the
// leftovers of an interrupted write go, and a writable file in a folder
// that takes no new file is still saved.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

#include "platform/platform.h"
#include "support/utf.h"

#include <unistd.h>
#ifndef _WIN32
#include <sys/stat.h>
#include <sys/wait.h>
#endif

namespace vesk::platform {
namespace {

namespace fs = std::filesystem;

class FileReplace : public testing::Test {
 protected:
  void SetUp() override {
    m_root = fs::temp_directory_path() /
             ("vesk-replace-" + std::to_string(::getpid()) + "-" +
              std::string(testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(m_root);
    fs::create_directories(m_root);
  }
  void TearDown() override {
    std::error_code ignored;
    fs::permissions(m_root, fs::perms::owner_all, fs::perm_options::add, ignored);
    for (const fs::directory_entry& e : fs::directory_iterator(m_root, ignored))
      if (e.is_directory(ignored) && !e.is_symlink(ignored))
        fs::permissions(e.path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(m_root, ignored);
  }
  fs::path at(const std::string& name) const { return m_root / name; }
  static std::u16string wide(const fs::path& p) { return utf8_to_utf16(p.string()); }
  static void write(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }
  static std::string read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
  }
  // Makes a symbolic link, or says why the system here cannot.
  static bool link_made(const fs::path& to, const fs::path& link) {
    std::error_code error;
    fs::create_symlink(to, link, error);
    return !error && fs::is_symlink(link);
  }
  size_t entries() const { return static_cast<size_t>(std::distance(fs::directory_iterator(m_root), {})); }

  fs::path m_root;
};

TEST_F(FileReplace, ALinkPlantedUnderTheTemporaryNameIsNotFollowed) {
  write(at("victim.txt"), "secret");
  write(at("a.txt"), "old");
  if (!link_made(at("victim.txt"), at("a.txt.vesk-new"))) GTEST_SKIP() << "no symbolic links here";
  ASSERT_TRUE(replace_file_bytes(wide(at("a.txt")), "new"));
  EXPECT_EQ(read(at("a.txt")), "new");
  EXPECT_FALSE(fs::is_symlink(at("a.txt")));
  EXPECT_EQ(read(at("victim.txt")), "secret");
}

TEST_F(FileReplace, ASymbolicLinkIsWrittenThrough) {
  fs::create_directories(at("real"));
  write(at("real/file.txt"), "old");
  if (!link_made(fs::path("real") / "file.txt", at("link.txt"))) GTEST_SKIP() << "no symbolic links here";
  ASSERT_TRUE(replace_file_bytes(wide(at("link.txt")), "new"));
  EXPECT_TRUE(fs::is_symlink(at("link.txt")));
  EXPECT_EQ(read(at("real/file.txt")), "new");
  EXPECT_EQ(read_file_bytes(wide(at("link.txt"))).value_or(""), "new");
  // A link that names no file is not written, nor is the file made.
  ASSERT_TRUE(link_made(fs::path("real") / "none.txt", at("dangling.txt")));
  EXPECT_FALSE(replace_file_bytes(wide(at("dangling.txt")), "new"));
  EXPECT_FALSE(fs::exists(at("real/none.txt")));
  EXPECT_TRUE(fs::is_symlink(at("dangling.txt")));
}

TEST_F(FileReplace, HardLinksKeepSeeingTheFile) {
  write(at("a.txt"), "old text");
  std::error_code error;
  fs::create_hard_link(at("a.txt"), at("b.txt"), error);
  if (error) GTEST_SKIP() << "no hard links here: " << error.message();
  ASSERT_TRUE(replace_file_bytes(wide(at("a.txt")), "new"));
  EXPECT_EQ(read(at("a.txt")), "new");
  EXPECT_EQ(read(at("b.txt")), "new");
#ifndef _WIN32
  // The Windows runtime's file status counts one link whatever the file has.
  EXPECT_EQ(fs::hard_link_count(at("a.txt")), 2u);
#endif
  EXPECT_EQ(entries(), 2u);
}

TEST_F(FileReplace, LeftoversOfAnInterruptedWriteGo) {
  write(at("a.txt"), "old");
  write(at("a.txt.vesk-new-k3j9x0qa"), "half");
  write(at("b.txt.vesk-new-k3j9x0qa"), "another file's");
  write(at("a.txt.vesk-new-mine"), "not of that form");
  ASSERT_TRUE(replace_file_bytes(wide(at("a.txt")), "new"));
  EXPECT_EQ(read(at("a.txt")), "new");
  EXPECT_FALSE(fs::exists(at("a.txt.vesk-new-k3j9x0qa")));
  EXPECT_TRUE(fs::exists(at("b.txt.vesk-new-k3j9x0qa")));
  EXPECT_TRUE(fs::exists(at("a.txt.vesk-new-mine")));
  EXPECT_EQ(entries(), 3u);
}

#ifndef _WIN32
// The folder refuses new files to a user who may still write the file. A
// privileged user may make files anywhere, so as root the write runs in a
// child process that has become the unprivileged user "nobody" (65534).
TEST_F(FileReplace, AWritableFileInALockedFolderIsWrittenInPlace) {
  fs::create_directories(at("locked"));
  write(at("locked/a.txt"), "old text that is longer");
  ::chmod(at("locked/a.txt").c_str(), 0666);
  ::chmod(at("locked").c_str(), 0555);
  ::chmod(m_root.c_str(), 0755);
  std::u16string file = wide(at("locked/a.txt"));
  bool saved = false;
  if (::geteuid() == 0) {
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
      ::_exit(replace_file_bytes(file, "new") ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 2) GTEST_SKIP() << "cannot become an unprivileged user";
    saved = WEXITSTATUS(status) == 0;
  } else {
    saved = replace_file_bytes(file, "new");
  }
  EXPECT_TRUE(saved);
  EXPECT_EQ(read(at("locked/a.txt")), "new");
  EXPECT_EQ(std::distance(fs::directory_iterator(at("locked")), {}), 1);
}

TEST_F(FileReplace, TheModeOfTheFileStays) {
  write(at("a.txt"), "old");
  ::chmod(at("a.txt").c_str(), 0640);
  ASSERT_TRUE(replace_file_bytes(wide(at("a.txt")), "new"));
  struct stat st;
  ASSERT_EQ(::stat(at("a.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
}
#endif

}  // namespace
}  // namespace vesk::platform

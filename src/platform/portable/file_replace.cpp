// Replacing a file's bytes safely on a POSIX system: through a temporary
// file of a fresh name, made exclusively, flushed and then renamed over the
// file; in place where a rename would lose something.
#include "platform/portable/file_replace.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace vesk::platform {
namespace {

constexpr mode_t k_write_bits = S_IWUSR | S_IWGRP | S_IWOTH;
constexpr const char* k_temporary_mark = ".vesk-new-";
constexpr size_t k_suffix_length = 8;
constexpr int k_name_attempts = 64;
constexpr int k_link_hops = 40;

// Owns a file descriptor for the length of a scope.
class UniqueFd {
 public:
  explicit UniqueFd(int fd = -1) : m_fd(fd) {}
  ~UniqueFd() {
    if (m_fd >= 0) ::close(m_fd);
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  int get() const { return m_fd; }
  // Closes now; false when the close reports an error (a delayed write).
  bool close() {
    int fd = m_fd;
    m_fd = -1;
    return fd < 0 || ::close(fd) == 0;
  }

 private:
  int m_fd;
};

std::string folder_of(const std::string& path) {
  size_t cut = path.find_last_of('/');
  if (cut == std::string::npos) return ".";
  return cut == 0 ? "/" : path.substr(0, cut);
}

std::string name_of(const std::string& path) {
  size_t cut = path.find_last_of('/');
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

// The file that [path] names at the end of its chain of symbolic links.
// Nothing for a link that names no file (as on Windows), a chain too long
// or a link that cannot be read.
std::optional<std::string> link_target(std::string path) {
  for (int hop = 0; hop < k_link_hops; ++hop) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) return hop == 0 ? std::optional(path) : std::nullopt;
    if (!S_ISLNK(st.st_mode)) return path;
    char buf[PATH_MAX];
    ssize_t n = ::readlink(path.c_str(), buf, sizeof buf - 1);
    if (n <= 0) return std::nullopt;
    std::string to(buf, static_cast<size_t>(n));
    path = to.front() == '/' ? to : folder_of(path) + "/" + to;
  }
  return std::nullopt;
}

bool write_all(int fd, std::string_view bytes) {
  size_t at = 0;
  while (at < bytes.size()) {
    ssize_t done = ::write(fd, bytes.data() + at, bytes.size() - at);
    if (done < 0 && errno == EINTR) continue;
    if (done <= 0) return false;
    at += static_cast<size_t>(done);
  }
  return true;
}

// A fresh suffix of letters and digits for a temporary name.
std::string random_suffix() {
  static const char k_chars[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  static thread_local unsigned state =
      static_cast<unsigned>(::getpid()) * 2654435761u ^ static_cast<unsigned>(std::time(nullptr)) ^
      static_cast<unsigned>(reinterpret_cast<uintptr_t>(&state));
  std::string suffix;
  for (size_t i = 0; i < k_suffix_length; ++i) {
    state = state * 1103515245u + 12345u;
    suffix.push_back(k_chars[(state >> 16) % (sizeof k_chars - 1)]);
  }
  return suffix;
}

// Makes a new temporary file beside [target] under a name nobody holds:
// O_EXCL refuses any name that exists, a planted symbolic link among them.
// The file is locked while it is written, so that the clean-up of another
// writer leaves it alone. Sets [name]; -1 with errno set when none could be
// made.
int make_temporary(const std::string& target, std::string& name) {
  for (int attempt = 0; attempt < k_name_attempts; ++attempt) {
    name = target + k_temporary_mark + random_suffix();
    int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd >= 0) {
      ::flock(fd, LOCK_EX | LOCK_NB);
      return fd;
    }
    if (errno != EEXIST) return -1;
  }
  errno = EEXIST;
  return -1;
}

// Removes the temporary files that an interrupted write of [target] left:
// regular files of the temporary form that no writer holds locked.
void remove_leftovers(const std::string& target) {
  std::string folder = folder_of(target);
  std::string prefix = name_of(target) + k_temporary_mark;
  DIR* d = ::opendir(folder.c_str());
  if (!d) return;
  while (dirent* e = ::readdir(d)) {
    std::string name = e->d_name;
    if (name.size() != prefix.size() + k_suffix_length || name.compare(0, prefix.size(), prefix) != 0) continue;
    std::string path = folder + "/" + name;
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat st;
    if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) == 0) ::unlink(path.c_str());
  }
  ::closedir(d);
}

// Writes [bytes] over the file [target] itself, for a file whose other
// hard links must see the change or whose folder takes no new file. When
// the write fails the old bytes are put back.
bool write_in_place(const std::string& target, std::string_view bytes) {
  UniqueFd fd(::open(target.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC));
  struct stat st;
  if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  std::string old(static_cast<size_t>(st.st_size), '\0');
  if (::pread(fd.get(), old.data(), old.size(), 0) != static_cast<ssize_t>(old.size())) return false;
  auto put = [&](std::string_view text) {
    return ::lseek(fd.get(), 0, SEEK_SET) == 0 && write_all(fd.get(), text) &&
           ::ftruncate(fd.get(), static_cast<off_t>(text.size())) == 0 && ::fsync(fd.get()) == 0;
  };
  if (put(bytes)) return fd.close();
  put(old);
  return false;
}

// Writes [bytes] to a new temporary file and renames it over [target]; the
// file takes the mode and, where the system allows it, the owner of the one
// it replaces (only a privileged writer may give a file away). The
// temporary file stays open, and so locked, until it has its final name.
// Sets [no_room] when the folder takes no new file.
bool write_and_rename(const std::string& target, const struct stat* old, std::string_view bytes, bool& no_room) {
  std::string temporary;
  UniqueFd fd(make_temporary(target, temporary));
  if (fd.get() < 0) {
    no_room = errno == EACCES || errno == EPERM || errno == EROFS;
    return false;
  }
  bool ok = write_all(fd.get(), bytes);
  if (ok && old) {
    [[maybe_unused]] int owned = ::fchown(fd.get(), old->st_uid, old->st_gid);
    ok = ::fchmod(fd.get(), old->st_mode & 07777) == 0;
  }
  ok = ok && ::fsync(fd.get()) == 0;
  if (ok && ::rename(temporary.c_str(), target.c_str()) == 0) {
    UniqueFd dir(::open(folder_of(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() >= 0) ::fsync(dir.get());
    return true;
  }
  ::unlink(temporary.c_str());
  return false;
}

}  // namespace

bool replace_native_file(const std::string& path, std::string_view bytes) {
  if (path.empty()) return false;
  std::optional<std::string> target = link_target(path);
  if (!target) return false;
  struct stat old;
  bool existed = ::stat(target->c_str(), &old) == 0;
  // A read-only file stays as it is, as on Windows (rename would replace it).
  if (existed && (!S_ISREG(old.st_mode) || (old.st_mode & k_write_bits) == 0)) return false;
  remove_leftovers(*target);
  // A rename would part a hard-linked file from its other names.
  if (existed && old.st_nlink > 1) return write_in_place(*target, bytes);
  bool no_room = false;
  if (write_and_rename(*target, existed ? &old : nullptr, bytes, no_room)) return true;
  return existed && no_room && write_in_place(*target, bytes);
}

}  // namespace vesk::platform

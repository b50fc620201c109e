// Replacing a file's bytes safely on Win32: through a temporary file of a
// fresh name, made with CREATE_NEW, flushed and then moved over the file; in
// place where a move would lose something.
#include "platform/win32/file_replace.h"

#include <windows.h>

#include <algorithm>
#include <optional>
#include <vector>

#include "platform/win32/unique_handle.h"

namespace vesk::platform {
namespace {

constexpr const wchar_t* k_temporary_mark = L".vesk-new-";
constexpr size_t k_suffix_length = 8;
constexpr int k_name_attempts = 64;


std::wstring folder_of(const std::wstring& path) {
  size_t cut = path.find_last_of(L"\\/");
  return cut == std::wstring::npos ? std::wstring(L".") : path.substr(0, cut);
}

std::wstring name_of(const std::wstring& path) {
  size_t cut = path.find_last_of(L"\\/");
  return cut == std::wstring::npos ? path : path.substr(cut + 1);
}

// The file that the symbolic link [path] names, from the handle the system
// opens through it; nothing when it names no file.
std::optional<std::wstring> link_target(const std::wstring& path) {
  UniqueHandle file(CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                          OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!file.valid()) return std::nullopt;
  std::vector<wchar_t> buf(MAX_PATH + 1);
  DWORD n = GetFinalPathNameByHandleW(file.get(), buf.data(), static_cast<DWORD>(buf.size()), FILE_NAME_NORMALIZED);
  if (n >= buf.size()) {
    buf.resize(n + 1);
    n = GetFinalPathNameByHandleW(file.get(), buf.data(), static_cast<DWORD>(buf.size()), FILE_NAME_NORMALIZED);
  }
  if (n == 0 || n >= buf.size()) return std::nullopt;
  std::wstring final(buf.data(), n);
  // The name comes in its "\\?\" form; "\\?\UNC\server" is "\\server".
  if (final.rfind(L"\\\\?\\UNC\\", 0) == 0) return L"\\\\" + final.substr(8);
  if (final.rfind(L"\\\\?\\", 0) == 0) return final.substr(4);
  return final;
}

bool write_all(HANDLE file, std::string_view bytes) {
  size_t at = 0;
  while (at < bytes.size()) {
    DWORD done = 0;
    DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size() - at, 1u << 20));
    if (!WriteFile(file, bytes.data() + at, chunk, &done, nullptr) || done == 0) return false;
    at += done;
  }
  return true;
}

std::wstring random_suffix() {
  static const wchar_t k_chars[] = L"abcdefghijklmnopqrstuvwxyz0123456789";
  static thread_local unsigned state = GetCurrentProcessId() * 2654435761u ^ GetTickCount() ^ GetCurrentThreadId();
  std::wstring suffix;
  for (size_t i = 0; i < k_suffix_length; ++i) {
    state = state * 1103515245u + 12345u;
    suffix.push_back(k_chars[(state >> 16) % (sizeof k_chars / sizeof k_chars[0] - 1)]);
  }
  return suffix;
}

// Makes a new temporary file beside [target] under a name nobody holds:
// CREATE_NEW refuses any name that exists, a planted link among them. The
// file is not shared, so the clean-up of another writer cannot delete it
// while it is written. Sets [name].
HANDLE make_temporary(const std::wstring& target, std::wstring& name) {
  for (int attempt = 0; attempt < k_name_attempts; ++attempt) {
    name = target + k_temporary_mark + random_suffix();
    HANDLE file = CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) return file;
    DWORD error = GetLastError();
    if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) return INVALID_HANDLE_VALUE;
  }
  SetLastError(ERROR_FILE_EXISTS);
  return INVALID_HANDLE_VALUE;
}

// Deletes the temporary files that an interrupted write of [target] left;
// one that a writer still holds open refuses to go.
void remove_leftovers(const std::wstring& target) {
  std::wstring folder = folder_of(target);
  std::wstring prefix = name_of(target) + k_temporary_mark;
  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileW((target + k_temporary_mark + L"*").c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) return;
  do {
    std::wstring name = data.cFileName;
    if (name.size() != prefix.size() + k_suffix_length || _wcsnicmp(name.c_str(), prefix.c_str(), prefix.size()) != 0)
      continue;
    if (data.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) continue;
    DeleteFileW((folder + L"\\" + name).c_str());
  } while (FindNextFileW(find, &data));
  FindClose(find);
}

// The number of names the file [path] has.
DWORD link_count(const std::wstring& path) {
  UniqueHandle file(CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  BY_HANDLE_FILE_INFORMATION info;
  if (!file.valid() || !GetFileInformationByHandle(file.get(), &info)) return 1;
  return info.nNumberOfLinks;
}

// Writes [bytes] over the file [target] itself, for a file whose other
// hard links must see the change or whose folder takes no new file. When
// the write fails the old bytes are put back.
bool write_in_place(const std::wstring& target, std::string_view bytes) {
  UniqueHandle file(CreateFileW(target.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                          FILE_ATTRIBUTE_NORMAL, nullptr));
  LARGE_INTEGER size;
  if (!file.valid() || !GetFileSizeEx(file.get(), &size) || size.QuadPart > 0x7FFFFFFF) return false;
  std::string old(static_cast<size_t>(size.QuadPart), '\0');
  DWORD done = 0;
  if (!old.empty() && (!ReadFile(file.get(), old.data(), static_cast<DWORD>(old.size()), &done, nullptr) ||
                       done != old.size()))
    return false;
  auto put = [&](std::string_view text) {
    return SetFilePointer(file.get(), 0, nullptr, FILE_BEGIN) == 0 && write_all(file.get(), text) &&
           SetEndOfFile(file.get()) && FlushFileBuffers(file.get());
  };
  if (put(bytes)) return true;
  put(old);
  return false;
}

// Writes [bytes] to a new temporary file and moves it over [target]: an
// existing file is replaced by ReplaceFileW, which keeps its attributes and
// security, else (or when that fails) by a write-through move. Sets
// [no_room] when the folder takes no new file.
bool write_and_move(const std::wstring& target, bool existed, std::string_view bytes, bool& no_room) {
  std::wstring temporary;
  UniqueHandle file(make_temporary(target, temporary));
  if (!file.valid()) {
    no_room = GetLastError() == ERROR_ACCESS_DENIED || GetLastError() == ERROR_WRITE_PROTECT;
    return false;
  }
  bool ok = write_all(file.get(), bytes) && FlushFileBuffers(file.get());
  file.reset();
  if (ok && existed &&
      ReplaceFileW(target.c_str(), temporary.c_str(), nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr))
    return true;
  if (ok && MoveFileExW(temporary.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    return true;
  DeleteFileW(temporary.c_str());
  return false;
}

}  // namespace

bool replace_wide_file(const std::wstring& path, std::string_view bytes) {
  if (path.empty()) return false;
  std::wstring target = path;
  DWORD old = GetFileAttributesW(target.c_str());
  if (old != INVALID_FILE_ATTRIBUTES && (old & FILE_ATTRIBUTE_REPARSE_POINT)) {
    std::optional<std::wstring> real = link_target(target);
    if (!real) return false;
    target = *real;
    old = GetFileAttributesW(target.c_str());
  }
  // A read-only file stays as it is (Wine's MoveFileEx would replace it).
  if (old != INVALID_FILE_ATTRIBUTES && (old & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY))) return false;
  bool existed = old != INVALID_FILE_ATTRIBUTES;
  remove_leftovers(target);
  // A move would part a hard-linked file from its other names.
  if (existed && link_count(target) > 1) return write_in_place(target, bytes);
  bool no_room = false;
  if (write_and_move(target, existed, bytes, no_room)) return true;
  return existed && no_room && write_in_place(target, bytes);
}

}  // namespace vesk::platform

// An owned kernel handle (a file, a process, a pipe end, a token), closed
// when its owner goes. Both "no handle" values of the system count as none.
#pragma once

#include <windows.h>

namespace vesk::platform {

class UniqueHandle {
 public:
  UniqueHandle() = default;
  explicit UniqueHandle(HANDLE handle) : m_handle(handle) {}
  ~UniqueHandle() { reset(); }
  UniqueHandle(const UniqueHandle&) = delete;
  UniqueHandle& operator=(const UniqueHandle&) = delete;

  bool valid() const { return m_handle != nullptr && m_handle != INVALID_HANDLE_VALUE; }
  HANDLE get() const { return m_handle; }
  // Where a system call stores a new handle; the one held must be none.
  HANDLE* out() { return &m_handle; }
  void reset() {
    if (valid()) CloseHandle(m_handle);
    m_handle = nullptr;
  }

 private:
  HANDLE m_handle = nullptr;
};

}  // namespace vesk::platform

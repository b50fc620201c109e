// The stack guard of script calls, and the thread's own run state.
#include "engine/runtime/stack_guard.h"

#include "platform/platform.h"

namespace vesk {

// Made on the thread's first use and freed when the thread ends: a
// thread_local ThreadRun would be destroyed on freed storage under mingw-w64
// (platform::at_thread_end).
ThreadRun& ThreadRun::current() {
  thread_local ThreadRun* run = nullptr;
  if (!run) [[unlikely]] {
    run = new ThreadRun;
    platform::at_thread_end([](void* ending) { delete static_cast<ThreadRun*>(ending); }, run);
  }
  return *run;
}

// The stack grows downwards on every platform the program runs on.
void StackGuard::start_thread(size_t usable_bytes) {
  uintptr_t top = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
  ThreadRun::current().stack_floor = top > usable_bytes ? top - usable_bytes : 1;
}

}  // namespace vesk

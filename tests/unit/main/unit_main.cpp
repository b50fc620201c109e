// The unit test programs' main: GoogleTest's, and on Windows the process
// ends only once every thread it made has started (thread_starts_win32.h).
#include <gtest/gtest.h>

#include <cstdio>

#ifdef _WIN32
#include "main/thread_starts_win32.h"
#endif

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  int status = RUN_ALL_TESTS();
#ifdef _WIN32
  // A thread that never starts (one made suspended and left so) must not
  // hold the program for ever; the process then ends as it would have.
  if (!vesk::test::wait_until_threads_started(30000))
    std::fprintf(stderr, "unit tests: a thread of the process had still not started at its end\n");
#endif
  return status;
}

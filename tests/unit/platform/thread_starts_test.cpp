// The test programs' wait for their threads to start before the process
// ends: a thread made suspended has not started, and holds the wait until
// it runs; a thread that has ended does not hold it, even while a handle to
// it is still open.
#ifdef _WIN32
#include <gtest/gtest.h>
#include <windows.h>

#include "main/thread_starts_win32.h"

namespace {

DWORD WINAPI wait_for_event(void* event) {
  WaitForSingleObject(static_cast<HANDLE>(event), INFINITE);
  return 0;
}

struct Handle {
  HANDLE value;
  ~Handle() { CloseHandle(value); }
};

TEST(ThreadStarts, ASuspendedThreadHoldsTheWaitUntilItRuns) {
  Handle go{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
  Handle thread{CreateThread(nullptr, 0, wait_for_event, go.value, CREATE_SUSPENDED, nullptr)};
  ASSERT_NE(thread.value, nullptr);
  EXPECT_FALSE(vesk::test::wait_until_threads_started(0));
  ResumeThread(thread.value);
  EXPECT_TRUE(vesk::test::wait_until_threads_started(30000));
  SetEvent(go.value);
  WaitForSingleObject(thread.value, INFINITE);
}

TEST(ThreadStarts, AnEndedThreadDoesNotHoldTheWait) {
  Handle go{CreateEventW(nullptr, TRUE, TRUE, nullptr)};
  Handle thread{CreateThread(nullptr, 0, wait_for_event, go.value, 0, nullptr)};
  ASSERT_NE(thread.value, nullptr);
  ASSERT_EQ(WaitForSingleObject(thread.value, 30000), WAIT_OBJECT_0);
  EXPECT_TRUE(vesk::test::wait_until_threads_started(30000));
}

}  // namespace
#endif

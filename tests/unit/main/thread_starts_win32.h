// Waiting until every thread of the test process has started running.
//
// Under Wine a process that ends while one of its threads is still being
// set up (created, not yet running its code) can die of a segmentation
// fault inside Wine's own thread start-up, after its tests have passed.
// GoogleTest creates such threads itself: the first use of one of its
// thread-local values on a thread (SCOPED_TRACE, a failed assertion) starts
// a thread that watches the using thread's end, so a short test can end
// the process a few milliseconds after one was created.
#pragma once

#include <cstdint>

namespace vesk::test {

// Whether every thread of the process other than the caller has started:
// the thread-attach notifications ran on it, and a thread that ended has
// gone. Waits at most [timeout_ms] for it.
bool wait_until_threads_started(uint32_t timeout_ms);

}  // namespace vesk::test

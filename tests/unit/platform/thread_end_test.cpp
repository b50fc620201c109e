// Calls made when a thread ends: they run when it ends (before a join
// returns), the latest first, each with its data whole. A thread_local
// object's destructor is not that under mingw-w64, where it runs on storage
// already freed.
#include <gtest/gtest.h>

#include <array>
#include <thread>
#include <vector>

#include "platform/platform.h"

namespace {

struct Marked {
  static constexpr unsigned k_mark = 0x5eedf00d;
  std::array<unsigned, 16> words;
  int id;
  std::vector<int>* ended;
  explicit Marked(int who, std::vector<int>* log) : id(who), ended(log) { words.fill(k_mark); }
  bool whole() const {
    for (unsigned w : words)
      if (w != k_mark) return false;
    return true;
  }
};

void end_marked(void* data) {
  auto* marked = static_cast<Marked*>(data);
  marked->ended->push_back(marked->whole() ? marked->id : -marked->id);
  delete marked;
}

TEST(ThreadEnd, CallsRunAtTheEndLatestFirstWithTheirDataWhole) {
  for (int round = 0; round < 8; ++round) {
    std::vector<int> ended;
    std::thread thread([&ended] {
      vesk::platform::at_thread_end(end_marked, new Marked(1, &ended));
      vesk::platform::at_thread_end(end_marked, new Marked(2, &ended));
      // Freed blocks that the thread's end could reuse.
      std::vector<std::vector<char>> churn(64, std::vector<char>(40));
      EXPECT_TRUE(ended.empty());
    });
    thread.join();
    EXPECT_EQ(ended, (std::vector<int>{2, 1}));
  }
}

}  // namespace

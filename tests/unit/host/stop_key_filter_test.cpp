// The stop hot key kept out of a recording.
#include "app/host/stop_key_filter.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace vesk::host {
namespace {

std::vector<std::string> feed(StopKeyFilter& filter, std::vector<std::string> records) {
  std::vector<std::string> out;
  for (std::string& r : records)
    for (std::string& passed : filter.take(std::move(r))) out.push_back(std::move(passed));
  return out;
}

TEST(StopKeyFilter, AQuickStopKeyAtTheEndLeavesNothing) {
  // ALT+F2: the left ALT's code as the hook reports it, F2 is 113.
  StopKeyFilter filter(hot_key_codes({113, 1}));
  std::vector<std::string> out = feed(filter, {"K,65,1,10", "K,65,3221225473,5", "K,164,536870913,40",
                                               "K,113,536870913,7", "K,164,3221225473,6", "K,113,3221225473,6"});
  EXPECT_EQ(out, (std::vector<std::string>{"K,65,1,10", "K,65,3221225473,5"}));
  filter.clear();
  EXPECT_EQ(feed(filter, {"512,3,4,0"}), std::vector<std::string>{"512,3,4,0"});
}

TEST(StopKeyFilter, TheSameKeysThatWereNoStopGoOnInTheirOrder) {
  StopKeyFilter filter(hot_key_codes({113, 1}));
  // ALT+TAB: the held ALT goes on before the TAB.
  EXPECT_TRUE(feed(filter, {"K,164,536870913,40"}).empty());
  EXPECT_EQ(feed(filter, {"K,9,536870913,5"}), (std::vector<std::string>{"K,164,536870913,40", "K,9,536870913,5"}));
  // A mouse record proves it as much as a key does; unreadable records
  // are passed on for the recorder to refuse.
  EXPECT_TRUE(feed(filter, {"K,113,1,3"}).empty());
  EXPECT_EQ(feed(filter, {"x,y"}), (std::vector<std::string>{"K,113,1,3", "x,y"}));
}

TEST(StopKeyFilter, EveryModifierOfTheKeyIsHeldInAllItsCodes) {
  std::vector<uint32_t> codes = hot_key_codes({'W', 2 | 1 | 4 | 8});
  for (uint32_t code : {87u, 17u, 162u, 163u, 18u, 164u, 165u, 16u, 160u, 161u, 91u, 92u})
    EXPECT_NE(std::find(codes.begin(), codes.end(), code), codes.end()) << code;
  EXPECT_EQ(hot_key_codes({113, 0}), std::vector<uint32_t>{113});
}

}  // namespace
}  // namespace vesk::host

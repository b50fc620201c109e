// The key orders: places, removals and reads by position agree with a plain
// list through many random steps, and copies stay apart.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/values/key_order.h"

namespace vesk {
namespace {

template <class Order>
void expect_same(const Order& order, const std::vector<KeyOrderEntry>& model) {
  ASSERT_EQ(order.size(), static_cast<int32_t>(model.size()));
  for (int32_t i = 0; i < order.size(); ++i) {
    ASSERT_EQ(order.at(i).entry, model[i].entry) << i;
    ASSERT_EQ(order.at(i).serial, model[i].serial) << i;
  }
}

TEST(SortedKeyOrder, AgreesWithAListUnderRandomSteps) {
  SortedKeyOrder order;
  std::vector<KeyOrderEntry> model;
  uint32_t seed = 4711;
  auto next = [&seed](uint32_t below) { return seed = seed * 1103515245u + 12345u, (seed >> 8) % below; };
  for (uint32_t step = 0; step < 6000; ++step) {
    if (!model.empty() && next(3) == 0) {
      int32_t at = static_cast<int32_t>(next(static_cast<uint32_t>(model.size())));
      order.erase(at);
      model.erase(model.begin() + at);
    } else {
      int32_t at = static_cast<int32_t>(next(static_cast<uint32_t>(model.size()) + 1));
      order.insert(at, KeyOrderEntry{static_cast<int32_t>(step), step});
      model.insert(model.begin() + at, KeyOrderEntry{static_cast<int32_t>(step), step});
    }
    if (step % 1000 == 0) expect_same(order, model);
  }
  expect_same(order, model);
  // Serial numbers in a run of their own are found by their bound.
  SortedKeyOrder appended;
  for (uint32_t n = 0; n < 100; ++n) appended.insert(appended.size(), KeyOrderEntry{static_cast<int32_t>(n), n * 2});
  EXPECT_EQ(appended.partition_point([](const KeyOrderEntry& e) { return e.serial < 77; }), 39);
  EXPECT_EQ(appended.partition_point([](const KeyOrderEntry&) { return true; }), 100);
  order.clear();
  EXPECT_EQ(order.size(), 0);
  order.insert(0, KeyOrderEntry{7, 1});
  EXPECT_EQ(order.at(0).entry, 7);
}

TEST(SortedKeyOrder, CopiesStayApart) {
  SortedKeyOrder order;
  for (uint32_t n = 0; n < 50; ++n) order.insert(0, KeyOrderEntry{static_cast<int32_t>(n), n});
  SortedKeyOrder copy = order;
  copy.erase(0);
  order.insert(50, KeyOrderEntry{-5, 99});
  EXPECT_EQ(copy.size(), 49);
  EXPECT_EQ(copy.at(0).entry, 48);
  EXPECT_EQ(order.size(), 51);
  EXPECT_EQ(order.at(0).entry, 49);
  EXPECT_EQ(order.at(50).entry, -5);
}

// Appends and removals by serial number, with the list closed up on the
// way, keep the order of arrival; a removed serial number goes only once.
TEST(ArrivalKeyOrder, AgreesWithAListUnderRandomSteps) {
  ArrivalKeyOrder order;
  std::vector<KeyOrderEntry> model;
  uint32_t seed = 815;
  auto next = [&seed](uint32_t below) { return seed = seed * 1103515245u + 12345u, (seed >> 8) % below; };
  for (uint32_t step = 0; step < 20000; ++step) {
    // Removals win for a while, so that the list closes up, then appends.
    bool remove = !model.empty() && next(10) < (step % 4000 < 2000 ? 7u : 2u);
    if (remove) {
      size_t at = next(static_cast<uint32_t>(model.size()));
      ASSERT_TRUE(order.erase(model[at].serial)) << step;
      ASSERT_FALSE(order.erase(model[at].serial)) << step;
      model.erase(model.begin() + static_cast<std::ptrdiff_t>(at));
    } else {
      order.append(KeyOrderEntry{static_cast<int32_t>(step), step});
      model.push_back(KeyOrderEntry{static_cast<int32_t>(step), step});
    }
    if (step % 500 == 0) expect_same(order, model);
  }
  expect_same(order, model);
  EXPECT_FALSE(order.erase(20000));
  ArrivalKeyOrder copy = order;
  order.clear();
  EXPECT_EQ(order.size(), 0);
  expect_same(copy, model);
}

}  // namespace
}  // namespace vesk

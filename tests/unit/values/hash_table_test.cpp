// The hash table of HASHTBL: buckets, case rules, key order, the two-index reads.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <map>
#include <utility>
#include <string>
#include <vector>

#include "engine/values/hash_table.h"
#include "engine/values/named_constants.h"
#include "support/text.h"
#include "support/utf.h"

namespace vesk {
namespace {

// Keys are joined in position order. An empty key shows as an empty field, as in ",c".
std::u16string keys_of(const TSZHash& table) {
  std::u16string all;
  for (int32_t i = 0; i < table.count(); ++i) {
    if (i > 0) all += u',';
    all += table.key_at(i);
  }
  return all;
}

// -1 marks a missing key. This helper only makes sense for numeric values.
double number_at(const TSZHash& table, std::u16string_view key) {
  const Value* v = table.find(key);
  return v ? v->as_r8() : -1;
}

TEST(HashBucketCount, BecomesAPrime) {
  // Requests are answered with a nearby prime, below (1023 to 1021, 25 to 23) or above (4 to 5, 12
  // to 13).
  EXPECT_EQ(hash_bucket_count(1023), 1021);
  EXPECT_EQ(hash_bucket_count(4), 5);
  EXPECT_EQ(hash_bucket_count(1021), 1021);
  EXPECT_EQ(hash_bucket_count(2), 2);
  EXPECT_EQ(hash_bucket_count(3), 3);
  EXPECT_EQ(hash_bucket_count(12), 13);
  // The search starts just below the request and may end there.
  EXPECT_EQ(hash_bucket_count(25), 23);
  // 119 gives 127, above the request, even though 113 lies six below it.
  EXPECT_EQ(hash_bucket_count(119), 127);
  EXPECT_EQ(TSZHash().bucket_count(), 1021);
  // Negative, zero, one and huge requests all land between 2 and 2^24 + 6.
  for (int32_t n : {-5, 0, 1, 1 << 30}) {
    int32_t count = hash_bucket_count(n);
    EXPECT_GE(count, 2) << n;
    EXPECT_LE(count, (1 << 24) + 6) << n;
  }
  for (int32_t n = 1; n < 3000; ++n) {
    int32_t count = hash_bucket_count(n);
    // Trial division up to the square root proves each answer prime, and no answer falls more than
    // six below its request.
    for (int32_t d = 2; d * d <= count; ++d) ASSERT_NE(count % d, 0) << n << " gave " << count;
    ASSERT_GE(count, n - 6) << n;
  }
}

// Growth takes four times the buckets, to a prime, and stops at the cap
// without ever shrinking: the prime next to the cap lies below it.
TEST(HashBucketCount, GrowsFourfoldUpToTheCap) {
  // Growth asks for four times the buckets: 1021 becomes the prime chosen for 4084.
  EXPECT_EQ(hash_grown_bucket_count(1021), hash_bucket_count(4084));
  EXPECT_GT(hash_grown_bucket_count(5), 5);
  int32_t count = 1021;
  // From 1021, fourfold steps pass 2^24 after about eight rounds. Twenty rounds therefore end at
  // the cap, where growth no longer changes the count.
  for (int step = 0; step < 20; ++step) {
    int32_t grown = hash_grown_bucket_count(count);
    ASSERT_GE(grown, count);
    ASSERT_LE(grown, (1 << 24) + 6);
    count = grown;
  }
  EXPECT_EQ(hash_grown_bucket_count(count), count);
  EXPECT_EQ(hash_grown_bucket_count(hash_bucket_count(1 << 24)), hash_bucket_count(1 << 24));
}

TEST(HashOptions, OnlyCaseCareAndSort) {
  for (int64_t ok : {0, 4096, 8192, 12288}) EXPECT_TRUE(hash_options_valid(ok)) << ok;
  for (int64_t bad : {int64_t{1}, int64_t{4097}, int64_t{16384}, int64_t{-1}, int64_t{1} << 40}) EXPECT_FALSE(hash_options_valid(bad)) << bad;
}

TEST(HashTable, EverySelectorFindsItsKeys) {
  // The third constructor argument is the bucket request. Selectors 0 and 9 lie outside 1 to 4 and
  // fall back to 1.
  for (int32_t selector : {1, 2, 3, 4, 0, 9}) {
    TSZHash table(0, selector, 7);
    EXPECT_EQ(table.hash_selector(), selector >= 1 && selector <= 4 ? selector : 1);
    // Keys "keyA0" … "keyZ7": letter i % 26, digit i / 26.
    for (int i = 0; i < 208; ++i) {
      std::u16string key = u"key";
      key += static_cast<char16_t>(u'A' + i % 26);
      key += static_cast<char16_t>(u'0' + i / 26);
      EXPECT_TRUE(table.put(key, Value::r8(i)));
    }
    EXPECT_EQ(table.count(), 208);
    EXPECT_EQ(number_at(table, u"KEYA0"), 0);
    EXPECT_EQ(number_at(table, u"keyz7"), 207);
    EXPECT_EQ(table.find(u"keyA8"), nullptr);
  }
}

// Long buckets (7 of them, 300 keys, some past ASCII): removing from the
// middle of a bucket leaves every other key found with its own value.
TEST(HashTable, RemovalsInLongBucketsKeepTheRestFound) {
  TSZHash table(0, 2, 7);
  // Every fifth key ends in é. Removing every third key of 300 leaves 200.
  auto key = [](int i) { return u"k" + utf8_to_utf16(std::to_string(i)) + (i % 5 == 0 ? u"\u00e9" : u""); };
  for (int i = 0; i < 300; ++i) table.put(key(i), Value::r8(i));
  for (int i = 0; i < 300; i += 3) EXPECT_TRUE(table.remove(key(i)));
  for (int i = 0; i < 300; ++i) {
    const Value* v = table.find(key(i));
    if (i % 3 == 0) {
      EXPECT_EQ(v, nullptr) << i;
    } else {
      ASSERT_NE(v, nullptr) << i;
      EXPECT_EQ(v->as_r8(), i);
    }
  }
  EXPECT_NE(table.find(u"K10\u00C9"), nullptr);  // case-blind past ASCII too
  EXPECT_EQ(table.count(), 200);
}

TEST(HashTable, KeysSpreadOverTheBuckets) {
  TSZHash table;
  for (int i = 0; i < 5000; ++i) {
    std::string key = "item" + std::to_string(i);
    table.put(std::u16string(key.begin(), key.end()), Value::r8(i));
  }
  EXPECT_EQ(table.count(), 5000);
  // 5000 keys in a default table must spread so that no bucket holds more than 20.
  EXPECT_LE(table.longest_bucket(), 20);
}

// A table that starts with few buckets grows as keys arrive; puts, finds
// and removals in any mix agree with a plain map throughout, and the key
// order is the insertion order of the keys still there.
TEST(HashTable, GrowsAndAgreesWithAMapUnderRemovals) {
  for (int32_t selector = 1; selector <= 4; ++selector) {
    TSZHash table(0, selector, 5);
    std::map<std::u16string, double> model;
    std::vector<std::u16string> order;
    uint32_t seed = 12345u + static_cast<uint32_t>(selector);
    // This is a linear congruential step, using bits from the eighth upward, that gives key
    // numbers below 3000.
    auto next = [&seed] { return seed = seed * 1103515245u + 12345u, (seed >> 8) % 3000; };
    for (int step = 0; step < 20000; ++step) {
      uint32_t n = next();
      std::string ascii = "k" + std::to_string(n);
      std::u16string key(ascii.begin(), ascii.end());
      // Every third step removes a key; the others put one. put answers true only for a new key,
      // and a re-put key keeps its place in order.
      if (step % 3 == 2) {
        bool had = model.erase(key) > 0;
        ASSERT_EQ(table.remove(key), had) << step;
        if (had) order.erase(std::find(order.begin(), order.end(), key));
      } else {
        bool fresh = model.find(key) == model.end();
        model[key] = step;
        ASSERT_EQ(table.put(key, Value::r8(step)), fresh) << step;
        if (fresh) order.push_back(key);
      }
    }
    ASSERT_EQ(table.count(), static_cast<int32_t>(model.size()));
    for (int32_t i = 0; i < table.count(); ++i) ASSERT_EQ(table.key_at(i), order[i]) << i;
    for (const auto& [key, value] : model) ASSERT_EQ(number_at(table, key), value);
    EXPECT_EQ(table.find(u"k-1"), nullptr);
    // Starting from 5 buckets, the table must have grown, and bucket lengths stay at most 16.
    EXPECT_GT(table.bucket_count(), 5) << selector;
    EXPECT_LE(table.longest_bucket(), 16) << selector;
    table.clear();
    EXPECT_EQ(table.count(), 0);
    EXPECT_EQ(table.longest_bucket(), 0);
    EXPECT_EQ(table.find(order.front()), nullptr);
  }
}

TEST(HashTable, WithoutCaseCareCaseIsIgnored) {
  TSZHash table;
  EXPECT_TRUE(table.put(u"abc", Value::r8(1)));
  // Without case care, ABC is the same key as abc. The put answers false and replaces the value,
  // but the first spelling stays.
  EXPECT_FALSE(table.put(u"ABC", Value::r8(2)));
  EXPECT_TRUE(table.put(u"\u00E9t\u00E9", Value::r8(3)));
  EXPECT_FALSE(table.put(u"\u00C9T\u00C9", Value::r8(4)));
  // The dotless i upper-cases to nothing else: it stays apart from I.
  EXPECT_TRUE(table.put(u"\u0131", Value::r8(5)));
  EXPECT_TRUE(table.put(u"I", Value::r8(6)));
  EXPECT_EQ(keys_of(table), u"abc,\u00E9t\u00E9,\u0131,I");
  EXPECT_EQ(number_at(table, u"aBc"), 2);
  EXPECT_EQ(number_at(table, u"\u00E9T\u00C9"), 4);
  EXPECT_TRUE(table.remove(u"ABC"));
  EXPECT_EQ(keys_of(table), u"\u00E9t\u00E9,\u0131,I");
}

TEST(HashTable, WithCaseCareCaseCounts) {
  TSZHash table(k_hash_case_care);
  EXPECT_TRUE(table.put(u"abc", Value::r8(1)));
  // With case care, abc and ABC are two separate keys.
  EXPECT_TRUE(table.put(u"ABC", Value::r8(2)));
  EXPECT_EQ(table.count(), 2);
  EXPECT_EQ(table.find(u"Abc"), nullptr);
  EXPECT_TRUE(table.remove(u"ABC"));
  EXPECT_EQ(keys_of(table), u"abc");
}

TEST(HashTable, PutAgainKeepsSpellingAndPosition) {
  TSZHash table;
  table.put(u"one", Value::r8(1));
  table.put(u"two", Value::r8(2));
  table.put(u"three", Value::r8(3));
  // Putting again returns false, updates the value at position 0 to 10, and keeps both spelling
  // and position.
  EXPECT_FALSE(table.put(u"ONE", Value::r8(10)));
  EXPECT_EQ(keys_of(table), u"one,two,three");
  EXPECT_EQ(table.value_at(0).as_r8(), 10);
  EXPECT_EQ(table.value_at(2).as_r8(), 3);
}

TEST(HashTable, SortedKeyOrder) {
  TSZHash table(k_hash_sort);
  for (const char16_t* key : {u"pear", u"Apple", u"banana", u"cherry", u"apricot"}) table.put(key, Value::r8(0));
  // Sorting ignores case: APPLE comes before APRICOT, and putting APPLE only updates the value.
  EXPECT_EQ(keys_of(table), u"Apple,apricot,banana,cherry,pear");
  table.put(u"APPLE", Value::r8(1));
  EXPECT_EQ(table.count(), 5);
  EXPECT_TRUE(table.remove(u"BANANA"));
  EXPECT_EQ(keys_of(table), u"Apple,apricot,cherry,pear");

  TSZHash cased(k_hash_sort | k_hash_case_care);
  for (const char16_t* key : {u"b", u"B", u"A", u"a", u"ab", u"Ab"}) cased.put(key, Value::r8(0));
  // With case care, order is case-blind first; among keys equal apart from case, the lower-case
  // one comes first.
  EXPECT_EQ(keys_of(cased), u"a,A,ab,Ab,b,B");
  EXPECT_TRUE(cased.remove(u"A"));
  EXPECT_TRUE(cased.remove(u"ab"));
  EXPECT_EQ(keys_of(cased), u"a,Ab,b,B");
}

// A sorted table of many keys, filled out of order and thinned again,
// keeps its keys sorted and every position readable.
TEST(HashTable, SortedOrderAgreesWithASortedListUnderRemovals) {
  TSZHash table(k_hash_sort);
  std::vector<std::u16string> model;
  auto upper_less = [](const std::u16string& a, const std::u16string& b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                        [](char16_t x, char16_t y) { return ascii_upper(x) < ascii_upper(y); });
  };
  uint32_t seed = 99;
  auto next = [&seed] { return seed = seed * 1103515245u + 12345u, (seed >> 8) % 5000; };
  for (int step = 0; step < 20000; ++step) {
    // Keys alternate between the k and K prefixes, yet sorting and lookup ignore case. Like the
    // table, the model keeps the first spelling, so key_at matches model[i].
    std::string ascii = (step % 2 ? "K" : "k") + std::to_string(next());
    std::u16string key(ascii.begin(), ascii.end());
    auto at = std::lower_bound(model.begin(), model.end(), key, upper_less);
    bool there = at != model.end() && !upper_less(key, *at);
    if (step % 3 == 2) {
      ASSERT_EQ(table.remove(key), there) << step;
      if (there) model.erase(at);
    } else {
      ASSERT_EQ(table.put(key, Value::r8(step)), !there) << step;
      if (!there) model.insert(at, key);
    }
  }
  ASSERT_EQ(table.count(), static_cast<int32_t>(model.size()));
  for (int32_t i = 0; i < table.count(); ++i) ASSERT_EQ(table.key_at(i), model[i]) << i;
  table.clear();
  EXPECT_EQ(table.count(), 0);
  // After clear, the last key counts as new again.
  EXPECT_TRUE(table.put(model.back(), Value::r8(1)));
  EXPECT_EQ(keys_of(table), model.back());
}

TEST(HashTable, RemoveAndClear) {
  TSZHash table;
  table.put(u"a", Value::r8(1));
  // The empty string is an ordinary key with its own value.
  table.put(u"", Value::r8(2));
  table.put(u"c", Value::r8(3));
  EXPECT_EQ(number_at(table, u""), 2);
  EXPECT_FALSE(table.remove(u"b"));
  EXPECT_TRUE(table.remove(u"a"));
  // A second removal of the same key answers false.
  EXPECT_FALSE(table.remove(u"a"));
  EXPECT_EQ(keys_of(table), u",c");
  table.clear();
  EXPECT_EQ(table.count(), 0);
  EXPECT_EQ(table.find(u"c"), nullptr);
  EXPECT_EQ(table.longest_bucket(), 0);
  EXPECT_TRUE(table.put(u"c", Value::r8(4)));
  EXPECT_EQ(keys_of(table), u"c");
}

// Keys compare in one form, with or without case care: a surrogate without
// its pair is the same key as U+FFFD and as any other lone surrogate, a
// pair is a key of its own, and a key that differs from another only in
// the pair of its last unit is another key.
TEST(HashTable, LoneSurrogatesAreOneKey) {
  for (int32_t options : {0, k_hash_case_care}) {
    TSZHash table(options);
    // Each key with whether it is new, put with its number as the value.
    const std::pair<std::u16string, bool> puts[] = {{u"a\xD800", true},       {u"a\xDC01", false},
                                                    {u"a\uFFFD", false},      {u"a\xD800\xDC00", true},
                                                    {u"a\xD800\xDC01", true}, {u"a\xD800x", true}};
    for (size_t i = 0; i < std::size(puts); ++i)
      EXPECT_EQ(table.put(puts[i].first, Value::r8(static_cast<double>(i + 1))), puts[i].second) << i;
    EXPECT_EQ(number_at(table, u"a\xDBFF"), 3);
    EXPECT_EQ(number_at(table, u"a\xD800\xDC00"), 4);
    EXPECT_EQ(number_at(table, u"a\uFFFDx"), 6);
    // U+FFFD followed by a lone DC00 compares as two replacement characters, and no key has that
    // form.
    EXPECT_EQ(number_at(table, u"a\uFFFD\xDC00"), -1);
    EXPECT_EQ(table.count(), 4);
    EXPECT_EQ(table.key_at(0), u"a\xD800");
  }
  TSZHash table;
  EXPECT_TRUE(table.put(u"\xD800\xDC00x", Value::r8(1)));
  // Case folding still applies to the x after a pair. Two lone high surrogates differ from the
  // pair.
  EXPECT_EQ(number_at(table, u"\xD800\xDC00X"), 1);
  EXPECT_EQ(number_at(table, u"\xD800\xD800X"), -1);
}

// A removed key's entry is taken by the next key added: the key order,
// the values and a walk by position stay right through many rounds.
TEST(HashTable, RemovedEntriesAreTakenAgain) {
  for (int32_t options : {0, k_hash_sort}) {
    TSZHash table(options, 2, 5);
    for (int round = 0; round < 4; ++round) {
      // Each round puts 1500 keys and removes the even ones through an upper-case K, leaving 750.
      // After four rounds, 3000 remain.
      for (int i = 0; i < 1500; ++i) table.put(u"k" + utf8_to_utf16(std::to_string(round * 10000 + i)), Value::r8(i));
      for (int i = 0; i < 1500; i += 2) EXPECT_TRUE(table.remove(u"K" + utf8_to_utf16(std::to_string(round * 10000 + i))));
    }
    ASSERT_EQ(table.count(), 3000);
    for (int32_t at = 0; at < table.count(); ++at) {
      const Value* found = table.find(table.key_at(at));
      ASSERT_NE(found, nullptr) << at;
      // find must return the very entry that value_at reaches by position.
      EXPECT_EQ(found, &table.value_at(at));
    }
    // k30001 is from round 3 with an odd i, so it survives holding 1; k30002 was removed.
    EXPECT_EQ(number_at(table, u"k30001"), 1);
    EXPECT_EQ(number_at(table, u"k30002"), -1);
    EXPECT_LE(table.longest_bucket(), 16);
  }
}

TEST(HashTable, AssignMakesAnIndependentCopy) {
  TSZHash original(k_hash_sort);
  original.put(u"x", Value::string(u"text"));
  original.put(u"y", Value::r8(2));
  TSZHash copy(k_hash_case_care, 3, 5);
  copy.put(u"old", Value::r8(0));
  // assign replaces the copy's own key, options and bucket count.
  copy.assign(original);
  EXPECT_EQ(copy.options(), k_hash_sort);
  EXPECT_EQ(copy.bucket_count(), original.bucket_count());
  EXPECT_EQ(keys_of(copy), u"x,y");
  // Appending to the copy's string must leave the original's text untouched. Because the copy
  // inherited the sort option, its keys read "a,x".
  copy.find(u"X")->append_string(u"!");
  copy.put(u"a", Value::r8(1));
  copy.remove(u"y");
  EXPECT_EQ(keys_of(copy), u"a,x");
  EXPECT_EQ(keys_of(original), u"x,y");
  EXPECT_EQ(original.find(u"x")->as_string(), u"text");
  EXPECT_EQ(copy.find(u"x")->as_string(), u"text!");
}

class HashSelectorRead : public ::testing::Test {
 protected:
  void SetUp() override {
    for (int i = 0; i < 5; ++i) {
      std::u16string key = u"k";
      key += static_cast<char16_t>(u'0' + i);
      m_table.put(key, Value::r8(i * 10));
    }
    // list takes position 5, after k0 to k4, giving six entries.
    m_table.put(u"list", Value::array_of({Value::r8(7), Value::string(u"eight")}));
  }
  Result<Value, MessageId> read(std::u16string_view first, std::u16string_view selector) {
    // The selector name is turned into its number through constant_value.
    return read_hash_with_selector(m_table, first, constant_value(selector));
  }
  TSZHash m_table;
};

TEST_F(HashSelectorRead, KeyAndValueByPosition) {
  EXPECT_EQ(read(u"0", u"HASH_KEY")->as_string(), u"k0");
  EXPECT_EQ(read(u"5", u"HASH_KEY")->as_string(), u"list");
  // A position of 1.9 reads position 1. Positions past 5, negative positions, non-numbers and
  // empty text are outside the range.
  EXPECT_EQ(read(u"1.9", u"HASH_KEY")->as_string(), u"k1");
  EXPECT_EQ(read(u"4", u"HASH_VAL")->as_r8(), 40);
  for (const char16_t* outside : {u"6", u"-1", u"abc", u""}) {
    auto r = read(outside, u"HASH_KEY");
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), MessageId::HashOutsideRange);
  }
  m_table.remove(u"list");
  EXPECT_EQ(read(u"5", u"HASH_VAL").error(), MessageId::HashOutsideRange);
}

TEST_F(HashSelectorRead, ExistsAndRemove) {
  // HASH_EXISTS ignores case. HASH_REMOVE answers whether a key went, so the second removal gives
  // 0.
  EXPECT_EQ(read(u"K3", u"HASH_EXISTS")->bool_word(), 1);
  EXPECT_EQ(read(u"k9", u"HASH_EXISTS")->bool_word(), 0);
  EXPECT_EQ(read(u"k3", u"HASH_REMOVE")->bool_word(), 1);
  EXPECT_EQ(read(u"k3", u"HASH_REMOVE")->bool_word(), 0);
  EXPECT_EQ(read(u"k3", u"HASH_EXISTS")->type(), VarType::Bool);
  // One removal from six entries leaves five.
  EXPECT_EQ(m_table.count(), 5);
}

TEST_F(HashSelectorRead, ElementOfAnArrayValue) {
  EXPECT_EQ(read_hash_with_selector(m_table, u"LIST", 1)->as_string(), u"eight");
  // A numeric selector indexes the array value, and 0.5 reads element 0. A numeric selector on a
  // non-array value or a missing key gives HashSpecifiedWrong.
  EXPECT_EQ(read_hash_with_selector(m_table, u"list", 0.5)->as_r8(), 7);
  EXPECT_EQ(read_hash_with_selector(m_table, u"list", 2).error(), MessageId::HashOutsideRange);
  EXPECT_EQ(read_hash_with_selector(m_table, u"k1", 0).error(), MessageId::HashSpecifiedWrong);
  EXPECT_EQ(read_hash_with_selector(m_table, u"none", 0).error(), MessageId::HashSpecifiedWrong);
}

}  // namespace
}  // namespace vesk

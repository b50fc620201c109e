// The hash table of HASHTBL: buckets, key order and the two-index reads.
#include "engine/values/hash_table.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <optional>

#include "engine/values/key_form.h"
#include "support/unicode_case.h"

namespace vesk {
namespace {

// Larger requests are capped so that the prime search cannot overflow; no
// table needs more buckets than this.
constexpr int32_t k_most_buckets = 1 << 24;

constexpr double k_hash_key = -101;
constexpr double k_hash_val = -102;
constexpr double k_hash_exists = -103;
constexpr double k_hash_remove = -104;

// Divisibility by 2 and 3 shows in the residue modulo 6; the other divisors
// tried are 5, 7, 11, 13, … (6k - 1 and 6k + 1) up to the rounded root.
bool is_prime(int32_t n) {
  if (n < 2) return false;
  if (n < 4) return true;
  if (n % 6 != 1 && n % 6 != 5) return false;
  int32_t root = static_cast<int32_t>(std::lround(std::sqrt(static_cast<double>(n))));
  for (int32_t d = 5; d <= root; d += 6)
    if (n % d == 0 || n % (d + 2) == 0) return false;
  return true;
}

// A position written as a number ("3", "3.0", "-1"), truncated toward zero;
// nothing when the text is no number.
std::optional<int64_t> position_number(std::u16string_view text) {
  std::string ascii;
  for (char16_t c : text) {
    if (c >= 0x80) return std::nullopt;
    if (c != u' ' && c != u'\t') ascii.push_back(static_cast<char>(c));
  }
  double number = 0;
  const char* end = ascii.data() + ascii.size();
  auto [stop, error] = std::from_chars(ascii.data(), end, number);
  if (error != std::errc() || stop != end || !std::isfinite(number)) return std::nullopt;
  if (std::fabs(number) > 2147483647.0) return std::nullopt;
  return static_cast<int64_t>(std::trunc(number));
}

// Element [n] of an array value: a one-dimensional array counts from its
// lower bound, a larger one by flat position.
Result<Value, MessageId> array_element(const Value& value, double n) {
  if (!value.is_array()) return MessageId::HashSpecifiedWrong;
  const ArrayData& array = value.as_array();
  double index = std::trunc(n);
  if (array.dimensions.size() == 1) index -= array.dimensions[0].lower;
  if (!(index >= 0 && index < static_cast<double>(array.elements.size()))) return MessageId::HashOutsideRange;
  return array.elements[static_cast<size_t>(index)];
}

// A table grows when it holds more than this many keys a bucket, to this
// many times its buckets.
constexpr size_t k_keys_per_bucket = 2;
constexpr int32_t k_growth = 4;

// One step of bucket hash [Selector] over [b].
template <int32_t Selector>
[[gnu::always_inline]] inline uint32_t hash_step(uint32_t h, uint32_t b) {
  if constexpr (Selector == 2) {
    return std::rotl(h, 5) ^ b;
  } else if constexpr (Selector == 3) {
    return h * 31 ^ b;
  } else if constexpr (Selector == 4) {
    h = h * 16 + b;
    uint32_t g = h & 0xF0000000u;
    return g != 0 ? (h ^ (g >> 24)) & ~g : h;
  } else {
    return h * 43 ^ b;
  }
}

// Bucket hash [Selector] over the compared form of [key] (key_form.h), two
// units a step, the first in the low half; [Fold]: keys ignore case.
template <int32_t Selector, bool Fold>
uint32_t hash_with(std::u16string_view key) {
  uint32_t h = 0;
  const char16_t* units = key.data();
  size_t n = key.size(), i = 0;
  for (; i + 2 <= n; i += 2) {
    uint32_t pair = units[i] | uint32_t{units[i + 1]} << 16;
    if (pair & 0xFF80FF80u)
      pair = compared_key_unit(key, i, Fold) | uint32_t{compared_key_unit(key, i + 1, Fold)} << 16;
    else
      pair = compared_ascii_pair<Fold>(pair);
    h = hash_step<Selector>(h, pair);
  }
  if (i < n) h = hash_step<Selector>(h, compared_key_unit(key, i, Fold));
  return h;
}

template <bool Fold>
uint32_t hash_by_selector(int32_t selector, std::u16string_view key) {
  switch (selector) {
    case 2: return hash_with<2, Fold>(key);
    case 3: return hash_with<3, Fold>(key);
    case 4: return hash_with<4, Fold>(key);
    default: return hash_with<1, Fold>(key);
  }
}

}  // namespace

bool hash_options_valid(int64_t options) { return (options & ~int64_t{k_hash_case_care | k_hash_sort}) == 0; }

int32_t hash_bucket_count(int32_t requested) {
  int32_t n = std::clamp(requested, 1, k_most_buckets);
  if (is_prime(n)) return n;
  if (n == 4) return 5;
  for (int32_t m = (n + 1) / 6 * 6 - 1;; m += 6) {
    if (is_prime(m + 2)) return m + 2;
    if (is_prime(m)) return m;
  }
}

int32_t hash_grown_bucket_count(int32_t count) {
  // At the cap the prime found may lie below the count already there: the
  // table then stays as it is rather than re-bucket on every key.
  int32_t grown = hash_bucket_count(static_cast<int32_t>(std::min<int64_t>(int64_t{count} * k_growth, k_most_buckets)));
  return std::max(grown, count);
}

void HashEntries::reserve_one() {
  if (m_size >> k_block_bits == static_cast<int32_t>(m_blocks.size())) {
    // A new block, at its full size; the list of blocks has its room first.
    if (m_blocks.size() == m_blocks.capacity()) m_blocks.reserve(std::max<size_t>(4, m_blocks.size() * 2));
    std::vector<TSZHashData> block;
    block.reserve(m_blocks.empty() ? 4 : k_block);
    m_blocks.push_back(std::move(block));
    return;
  }
  // The first block grows as a list does, up to the block size.
  std::vector<TSZHashData>& last = m_blocks.back();
  if (last.size() == last.capacity()) last.reserve(std::min<size_t>(last.size() * 2, k_block));
}

void HashEntries::push_back(TSZHashData entry) {
  m_blocks[static_cast<size_t>(m_size >> k_block_bits)].push_back(std::move(entry));
  ++m_size;
}

void HashEntries::clear() {
  m_blocks.clear();
  m_size = 0;
}

TSZHash::TSZHash(int32_t options, int32_t hash_selector, int32_t requested_buckets)
    : m_options(options),
      m_selector(hash_selector >= 1 && hash_selector <= 4 ? hash_selector : 1),
      m_heads(static_cast<size_t>(hash_bucket_count(requested_buckets)), -1) {}

uint32_t TSZHash::hash_of(std::u16string_view key) const {
  return case_sensitive() ? hash_by_selector<false>(m_selector, key) : hash_by_selector<true>(m_selector, key);
}

int32_t TSZHash::position(std::u16string_view key, uint32_t hash) const {
  for (int32_t at = m_heads[hash % m_heads.size()]; at >= 0;) {
    const TSZHashData& e = m_entries[at];
    if (e.hash == hash && same_compared_key(e.key, key, !case_sensitive())) return at;
    at = e.next;
  }
  return -1;
}

void TSZHash::relink_all() {
  int32_t count = static_cast<int32_t>(m_heads.size());
  std::vector<int32_t>& heads = m_heads;
  // Entries are linked in reverse so that each bucket keeps their order.
  for (int32_t i = m_entries.size(); i-- > 0;) {
    TSZHashData& e = m_entries[i];
    if (e.serial == k_free_entry) continue;
    uint32_t b = e.hash % static_cast<uint32_t>(count);
    e.next = heads[b];
    heads[b] = i;
  }
}

// Case-insensitive keys sort by their upper-cased units. Case-sensitive keys
// sort the same way first; keys that differ only in case then put the lower
// case first, as a dictionary does ("a" < "A" < "b").
bool TSZHash::key_before(std::u16string_view a, std::u16string_view b) const {
  int order = unicode_icompare(a, b);
  if (order != 0 || !case_sensitive()) return order < 0;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i] == b[i]) continue;
    bool a_lower = unicode_upper(a[i]) != a[i], b_lower = unicode_upper(b[i]) != b[i];
    if (a_lower != b_lower) return a_lower;
    return a[i] < b[i];
  }
  return false;
}

void TSZHash::add_to_key_order(int32_t entry) {
  KeyOrderEntry item{entry, m_entries[entry].serial};
  if (!sorted()) return m_arrival_keys.append(item);
  // After every key that does not come after the entry's.
  std::u16string_view key = m_entries[entry].key;
  int32_t at = m_sorted_keys.partition_point(
      [&](const KeyOrderEntry& e) { return !key_before(key, m_entries[e.entry].key); });
  m_sorted_keys.insert(at, item);
}

// The key is found by its serial number; a sorted table finds the key's
// place by its text first.
void TSZHash::remove_from_key_order(int32_t entry) {
  uint64_t serial = m_entries[entry].serial;
  if (!sorted()) {
    m_arrival_keys.erase(serial);
    return;
  }
  std::u16string_view key = m_entries[entry].key;
  int32_t at = m_sorted_keys.partition_point(
      [&](const KeyOrderEntry& e) { return key_before(m_entries[e.entry].key, key); });
  if (at < m_sorted_keys.size() && m_sorted_keys.at(at).serial == serial) return m_sorted_keys.erase(at);
  // Only keys whose order and sameness disagree could land here.
  for (at = 0; at < m_sorted_keys.size(); ++at)
    if (m_sorted_keys.at(at).serial == serial) return m_sorted_keys.erase(at);
}

bool TSZHash::put(std::u16string_view key, Value value) {
  uint32_t hash = hash_of(key);
  if (int32_t at = position(key, hash); at >= 0) {
    m_entries[at].value = std::move(value);
    return false;
  }
  // Room is made first, and the key copied: when memory runs out the table
  // stays as it was, and the steps below cannot fail, so entries, buckets
  // and key order stay in step.
  std::u16string written(key);
  if (m_free_entries < 0) m_entries.reserve_one();
  int32_t grown = static_cast<int32_t>(m_heads.size());
  if (static_cast<size_t>(count()) + 1 > m_heads.size() * k_keys_per_bucket)
    grown = hash_grown_bucket_count(static_cast<int32_t>(m_heads.size()));
  std::vector<int32_t> heads;
  if (grown > static_cast<int32_t>(m_heads.size())) heads.assign(static_cast<size_t>(grown), -1);
  int32_t at = m_free_entries;
  if (at >= 0) {
    m_free_entries = m_entries[at].next;
  } else {
    at = m_entries.size();
    m_entries.push_back(TSZHashData{});
  }
  TSZHashData& e = m_entries[at];
  e.key = std::move(written);
  e.value = std::move(value);
  e.hash = hash;
  e.serial = m_next_serial++;
  try {
    add_to_key_order(at);
  } catch (...) {
    free_entry(at);
    throw;
  }
  if (!heads.empty()) {
    m_heads = std::move(heads);
    relink_all();
  } else {
    uint32_t bucket = hash % static_cast<uint32_t>(m_heads.size());
    e.next = m_heads[bucket];
    m_heads[bucket] = at;
  }
  return true;
}

bool TSZHash::remove(std::u16string_view key, bool keep_order) {
  int32_t at = position(key, hash_of(key));
  if (at < 0) return false;
  // The key order goes first: it may need memory, and when it runs out the
  // table stays as it was.
  if (!keep_order) remove_from_key_order(at);
  int32_t* link = &m_heads[m_entries[at].hash % m_heads.size()];
  while (*link != at) link = &m_entries[*link].next;
  *link = m_entries[at].next;
  free_entry(at);
  return true;
}

void TSZHash::free_entry(int32_t at) {
  TSZHashData& e = m_entries[at];
  std::u16string().swap(e.key);
  e.value = Value();
  e.serial = k_free_entry;
  e.next = m_free_entries;
  m_free_entries = at;
}

const Value* TSZHash::find(std::u16string_view key) const {
  int32_t at = position(key, hash_of(key));
  return at < 0 ? nullptr : &m_entries[at].value;
}

Value* TSZHash::find(std::u16string_view key) {
  return const_cast<Value*>(static_cast<const TSZHash*>(this)->find(key));
}

void TSZHash::clear() {
  m_entries.clear();
  m_free_entries = -1;
  std::fill(m_heads.begin(), m_heads.end(), -1);
  m_sorted_keys.clear();
  m_arrival_keys.clear();
}

void TSZHash::assign(const TSZHash& other) {
  if (this != &other) *this = other;
}

int32_t TSZHash::longest_bucket() const {
  int32_t most = 0;
  for (int32_t head : m_heads) {
    int32_t length = 0;
    for (int32_t at = head; at >= 0; at = m_entries[at].next) ++length;
    most = std::max(most, length);
  }
  return most;
}

Result<Value, MessageId> read_hash_with_selector(TSZHash& table, std::u16string_view first, double second) {
  if (second == k_hash_key || second == k_hash_val) {
    std::optional<int64_t> position = position_number(first);
    if (!position || *position < 0 || *position >= table.count()) return MessageId::HashOutsideRange;
    int32_t at = static_cast<int32_t>(*position);
    if (second == k_hash_key) return Value::string(table.key_at(at));
    return table.value_at(at);
  }
  if (second == k_hash_exists) return Value::boolean(table.find(first) != nullptr);
  if (second == k_hash_remove) return Value::boolean(table.remove(first));
  const Value* value = table.find(first);
  return array_element(value ? *value : Value(), second);
}

}  // namespace vesk

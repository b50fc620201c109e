// The portable text order: each character's weights from a table recorded
// from the system (tools/gen-collation-table), joined into a sort key the way
// the system joins them.
#include "platform/collation.h"

#include <array>
#include <cstdint>
#include <mutex>
#include <string_view>
#include <vector>

namespace vesk::platform {
namespace {

enum Kind : uint8_t { k_ignorable, k_weights, k_mark, k_special, k_unknown };

// The lengths a row's entry has; [minimal] rows have every diacritic and
// case weight 2 and do not store them.
struct CollationShape {
  uint8_t kind, primary, diacritic, letter_case, extra;
  bool minimal;
};

#include "platform/collation_table.inc"

// One character's weights: [length] bytes at [offset] in the table's bytes,
// primary first, then the diacritic, case and extra weights (for a mark its
// diacritic weight, for a special character its two weight bytes).
struct Entry {
  uint32_t offset = 0;
  Kind kind = k_unknown;
  uint8_t primary = 0, diacritic = 0, letter_case = 0, extra = 0;
};

class Table {
 public:
  explicit Table(CollationLocale locale) : m_entries(0x10000) {
    add_private_use_area();
    read(k_collation_en);
    if (locale == CollationLocale::japanese) read(k_collation_ja);
  }
  const Entry& entry(char16_t c) const { return m_entries[c]; }
  const uint8_t* bytes(const Entry& e) const { return m_bytes.data() + e.offset; }

 private:
  // The private use area's weights count up by a rule: three primary
  // bytes, four characters to a middle byte and 254 middle bytes to a first
  // byte, no diacritic weight and one minimal case weight.
  void add_private_use_area() {
    for (uint32_t c = 0xE000; c <= 0xF8FF; ++c) {
      uint32_t n = c - 0xE000, m = n / 4;
      Entry& e = m_entries[c];
      e = {static_cast<uint32_t>(m_bytes.size()), k_weights, 3, 0, 1, 0};
      m_bytes.insert(m_bytes.end(), {static_cast<uint8_t>(0xA9 + m / 254), static_cast<uint8_t>(0x02 + m % 254),
                                     static_cast<uint8_t>(0x02 + 0x41 * (n % 4)), 0x02});
    }
  }

  // Reads one stream of rows (see tools/gen-collation-table: stream()).
  void read(std::string_view base64) {
    std::vector<uint8_t> data = decode_base64(base64);
    size_t at = 0;
    auto byte = [&] { return at < data.size() ? data[at++] : uint8_t{0}; };
    auto varint = [&] {
      uint64_t value = 0;
      for (int shift = 0; shift < 64; shift += 7) {
        uint8_t b = byte();
        value |= uint64_t{b & 0x7Fu} << shift;
        if (!(b & 0x80)) break;
      }
      return value;
    };
    uint32_t unit = 0;
    // The last primary weights of each length, which the next row's of
    // that length are given as a difference from.
    std::array<uint64_t, 9> primaries{};
    while (at < data.size()) {
      unit += static_cast<uint32_t>(varint());
      uint32_t count = static_cast<uint32_t>(varint()) + 1;
      const CollationShape& shape = k_collation_shapes[byte()];
      Entry e{0, static_cast<Kind>(shape.kind), shape.primary, shape.diacritic, shape.letter_case, shape.extra};
      std::vector<uint8_t> rest;
      if (e.kind == k_weights) {
        uint64_t zigzag = varint();
        primaries[shape.primary] += (zigzag & 1) ? ~(zigzag >> 1) : zigzag >> 1;
        size_t stored = shape.minimal ? 0 : shape.diacritic + shape.letter_case;
        for (size_t i = 0; i < stored; ++i) rest.push_back(byte());
        if (shape.minimal) rest.assign(size_t{shape.diacritic} + shape.letter_case, 2);
        for (size_t i = 0; i < shape.extra; ++i) rest.push_back(byte());
      } else if (e.kind == k_mark) {
        rest.push_back(byte());
      } else if (e.kind == k_special) {
        rest.push_back(byte());
        rest.push_back(byte());
      }
      // In a run of weights the last two primary bytes go up by one.
      for (uint32_t i = 0; i < count && unit + i < m_entries.size(); ++i) {
        e.offset = static_cast<uint32_t>(m_bytes.size());
        if (e.kind == k_weights) {
          uint64_t p = primaries[e.primary] + i;
          for (int b = e.primary; b-- > 0;) m_bytes.push_back(static_cast<uint8_t>(p >> (8 * b)));
        }
        m_bytes.insert(m_bytes.end(), rest.begin(), rest.end());
        m_entries[unit + i] = e;
      }
      unit += count;
    }
  }

  static std::vector<uint8_t> decode_base64(std::string_view text) {
    std::vector<uint8_t> out;
    uint32_t bits = 0;
    int held = 0;
    for (char ch : text) {
      int v = ch >= 'A' && ch <= 'Z' ? ch - 'A'
              : ch >= 'a' && ch <= 'z' ? ch - 'a' + 26
              : ch >= '0' && ch <= '9' ? ch - '0' + 52
              : ch == '+' ? 62
              : ch == '/' ? 63
                          : -1;
      if (v < 0) continue;
      bits = (bits << 6) | static_cast<uint32_t>(v);
      held += 6;
      if (held >= 8) {
        held -= 8;
        out.push_back(static_cast<uint8_t>(bits >> held));
      }
    }
    return out;
  }

  std::vector<Entry> m_entries;
  std::vector<uint8_t> m_bytes;
};

const Table& table(CollationLocale locale) {
  // Built on first use: about 1 MB each, and most runs compare no text.
  static std::once_flag once[2];
  static const Table* tables[2];
  size_t i = locale == CollationLocale::japanese ? 1 : 0;
  std::call_once(once[i], [&] { tables[i] = new Table(locale); });
  return *tables[i];
}

// The extra weights of kana: small, katakana and half-width, each with the
// value that a plain (large, hiragana, full-width) kana has; trailing plain
// values are left out of the key.
constexpr std::array<uint8_t, 3> k_plain_extra = {0xC6, 0xE4, 0xC5};

void drop_trailing(std::string& level, uint8_t minimal) {
  while (!level.empty() && static_cast<uint8_t>(level.back()) == minimal) level.pop_back();
}

}  // namespace

std::string collation_key(std::u16string_view text, CollationLocale locale) {
  const Table& t = table(locale);
  std::string primary, diacritic, letter_case, special;
  std::array<std::string, 3> extra;
  bool kana = false;
  for (char16_t c : text) {
    const Entry& e = t.entry(c);
    const uint8_t* b = t.bytes(e);
    switch (e.kind) {
      case k_ignorable:
        break;
      case k_weights:
        primary.append(reinterpret_cast<const char*>(b), e.primary);
        b += e.primary;
        diacritic.append(reinterpret_cast<const char*>(b), e.diacritic);
        b += e.diacritic;
        letter_case.append(reinterpret_cast<const char*>(b), e.letter_case);
        b += e.letter_case;
        if (e.extra) {
          kana = true;
          for (size_t i = 0; i < 3; ++i) extra[i].push_back(static_cast<char>(b[i]));
        }
        break;
      case k_mark:
        // A combining mark adds its weight to the character before it.
        if (diacritic.empty()) {
          diacritic.push_back(static_cast<char>(b[0]));
        } else {
          diacritic.back() = static_cast<char>(static_cast<uint8_t>(diacritic.back()) + b[0]);
        }
        break;
      case k_special: {
        // Sorts by where it stands: minus the count of primary weights
        // before it, less one, as a 16-bit number.
        auto position = static_cast<uint16_t>(-static_cast<int32_t>(primary.size() / 2) - 1);
        special.push_back(static_cast<char>(position >> 8));
        special.push_back(static_cast<char>(position & 0xFF));
        special.append(reinterpret_cast<const char*>(b), 2);
        break;
      }
      case k_unknown:
        // Not in the table: after every other character, by its code unit.
        primary.push_back(static_cast<char>(0xFF));
        primary.push_back(static_cast<char>(c >> 8));
        primary.push_back(static_cast<char>(c & 0xFF));
        break;
    }
  }
  drop_trailing(diacritic, 2);
  drop_trailing(letter_case, 2);
  std::string key = primary + '\x01' + diacritic + '\x01' + letter_case + '\x01';
  if (kana) {
    for (size_t i = 0; i < 3; ++i) {
      drop_trailing(extra[i], k_plain_extra[i]);
      if (i == 1) key.push_back('\x02');
      key += extra[i];
      key.push_back(static_cast<char>(0xFF));
    }
  }
  key += '\x01' + special + '\x00';
  return key;
}

int collate(std::u16string_view a, std::u16string_view b, CollationLocale locale) {
  // OPTIMIZATION: the same units make the same key.
  if (a == b) return 0;
  std::string x = collation_key(a, locale), y = collation_key(b, locale);
  int order = std::string_view(x).compare(y);
  return order < 0 ? -1 : order > 0 ? 1 : 0;
}

}  // namespace vesk::platform

// Compressing into a zlib stream. Matches are found through hash chains
// over the last 32 KB with one step of lazy matching; the symbols of each
// block are then coded with Huffman codes made for them, with the fixed
// codes, or stored, whichever comes out shortest.
#include <algorithm>
#include <queue>

#include "pictures/checksums.h"
#include "pictures/deflate_tables.h"
#include "pictures/zlib_stream.h"

namespace vesk::pictures {
namespace {

using namespace deflate;

// The hash table has 2^15 chain heads, keyed by the three bytes at a position.
constexpr int k_hash_bits = 15;
// At most 96 earlier positions are tried per search, which bounds the work on repetitive data.
constexpr int k_chain_limit = 96;
// A match this long is taken without looking for a longer one at the next byte.
constexpr int k_good_enough = 64;
// A block is written once it holds 2^15 symbols, so each block gets codes fitted to its own part
// of the input.
constexpr size_t k_block_symbols = 1 << 15;

// Bits are packed lowest first, as deflate stores them. After each put fewer than 8 bits wait in
// the 64-bit buffer, so adding up to 32 bits more cannot overflow it.
class BitWriter {
 public:
  void put(uint32_t bits, int count) {
    m_buffer |= static_cast<uint64_t>(bits) << m_count;
    m_count += count;
    while (m_count >= 8) {
      m_out.push_back(static_cast<uint8_t>(m_buffer));
      m_buffer >>= 8;
      m_count -= 8;
    }
  }
  void align() {
    // Fills the partial byte with zero bits so that the next put starts on a byte boundary.
    if (m_count > 0) put(0, 8 - m_count);
  }
  std::vector<uint8_t>& bytes() { return m_out; }

 private:
  std::vector<uint8_t> m_out;
  uint64_t m_buffer = 0;
  int m_count = 0;
};

// A literal (distance 0) or a match.
struct Symbol {
  // A byte value when distance is 0, otherwise the match length.
  uint16_t length_or_literal;
  uint16_t distance;
};

int length_code(int length) {
  // Scans down from the last code to the first whose base does not exceed the length. The extra
  // bits then carry the length minus that base.
  int code = k_length_codes - 1;
  while (k_length_base[code] > length) --code;
  return code;
}
int distance_code(int distance) {
  int code = k_distance_codes - 1;
  while (k_distance_base[code] > distance) --code;
  return code;
}

// Code lengths, at most [longest] bits, for symbols of [frequencies]. A
// code too long is avoided by flattening the frequencies and trying again.
std::vector<uint8_t> code_lengths(std::vector<uint32_t> frequencies, int longest) {
  const size_t n = frequencies.size();
  std::vector<uint8_t> lengths(n, 0);
  for (;;) {
    // Huffman's method: the two lightest nodes are joined repeatedly. Ties go to the lower index,
    // so the same frequencies always give the same lengths.
    struct Node {
      uint64_t weight;
      int index;  // below n: a symbol; from n on: an inner node
    };
    auto heavier = [](const Node& a, const Node& b) {
      return a.weight != b.weight ? a.weight > b.weight : a.index > b.index;
    };
    std::priority_queue<Node, std::vector<Node>, decltype(heavier)> queue(heavier);
    std::vector<int> parent(2 * n, -1);
    for (size_t i = 0; i < n; ++i)
      if (frequencies[i]) queue.push({frequencies[i], static_cast<int>(i)});
    // With a single used symbol no tree can be built. A lone zero symbol is paired with symbol 1,
    // any other with symbol 0. With no used symbol the loop below does nothing and every length
    // stays 0.
    if (queue.size() == 1) {
      // One symbol still gets a one-bit code, and a second one beside it
      // keeps the code complete, as strict decoders want it.
      const int only = queue.top().index;
      lengths[only] = 1;
      lengths[only == 0 ? 1 : 0] = 1;
      return lengths;
    }
    // Inner nodes are numbered upward from n. A parent is therefore always numbered above its
    // children, and the root is next - 1.
    int next = static_cast<int>(n);
    while (queue.size() > 1) {
      Node a = queue.top();
      queue.pop();
      Node b = queue.top();
      queue.pop();
      parent[a.index] = parent[b.index] = next;
      queue.push({a.weight + b.weight, next++});
    }
    int deepest = 0;
    std::vector<int> depth(2 * n, 0);
    // Walking down from just below the root, each parent's depth is known before any child of it
    // is reached.
    for (int i = next - 2; i >= 0; --i)
      if (parent[i] >= 0) depth[i] = depth[parent[i]] + 1;
    for (size_t i = 0; i < n; ++i) {
      lengths[i] = frequencies[i] ? static_cast<uint8_t>(depth[i]) : 0;
      deepest = std::max(deepest, depth[i]);
    }
    if (deepest <= longest) return lengths;
    // Halving while keeping every used symbol at least 1 (7 to 3, 2 to 1, 1 to 1) evens out the
    // weights until the tree fits within longest bits.
    for (uint32_t& f : frequencies)
      if (f) f = (f >> 1) | 1;
  }
}

// The canonical codes of [lengths], bits reversed for writing lowest first.
std::vector<uint16_t> codes_of(const std::vector<uint8_t>& lengths) {
  // Counting the symbols of each length gives the first code of each length. Unused symbols are
  // removed from the count so they shift nothing.
  int count[k_longest_code + 1] = {0};
  for (uint8_t l : lengths) ++count[l];
  count[0] = 0;
  int next[k_longest_code + 2] = {0};
  // For lengths {2, 1, 3, 3}: next[1] = 0, next[2] = (0 + 1) << 1 = 2, next[3] = (2 + 1) << 1 = 6.
  // Symbols get 10, 0, 110 and 111.
  for (int len = 1, code = 0; len <= k_longest_code; ++len) {
    code = (code + count[len - 1]) << 1;
    next[len] = code;
  }
  std::vector<uint16_t> codes(lengths.size(), 0);
  for (size_t i = 0; i < lengths.size(); ++i) {
    const int len = lengths[i];
    if (!len) continue;
    const int code = next[len]++;
    int reversed = 0;
    // The code is formed from its top bit down, but BitWriter emits the lowest bit first, so it is
    // mirrored. 110 of length 3 becomes 011.
    for (int b = 0; b < len; ++b) reversed |= (code >> b & 1) << (len - 1 - b);
    codes[i] = static_cast<uint16_t>(reversed);
  }
  return codes;
}

struct Code {
  std::vector<uint8_t> lengths;
  std::vector<uint16_t> codes;
};

Code make_code(std::vector<uint8_t> lengths) {
  Code c;
  c.codes = codes_of(lengths);
  c.lengths = std::move(lengths);
  return c;
}

// The code lengths of a dynamic block's two codes, run-length coded with
// the symbols 16 (repeat the last), 17 and 18 (zeros): (symbol, extra) pairs.
std::vector<std::pair<uint8_t, uint8_t>> run_lengths(const std::vector<uint8_t>& lengths) {
  std::vector<std::pair<uint8_t, uint8_t>> out;
  for (size_t i = 0; i < lengths.size();) {
    const uint8_t v = lengths[i];
    size_t run = 1;
    while (i + run < lengths.size() && lengths[i + run] == v) ++run;
    size_t left = run;
    if (v == 0) {
      // Zeros use 18 for runs of 11 to 138 and 17 for 3 to 10. For 140 zeros this gives 18 with
      // extra 127, then 2 plain zeros.
      while (left >= 11) {
        const size_t n = std::min<size_t>(left, 138);
        out.push_back({18, static_cast<uint8_t>(n - 11)});
        left -= n;
      }
      if (left >= 3) {
        out.push_back({17, static_cast<uint8_t>(left - 3)});
        left = 0;
      }
    } else {
      // A nonzero length is written once, then repeated with 16 for 3 to 6 copies. Eight 5s give
      // 5, 16 with extra 3, and one more 5.
      out.push_back({v, 0});
      --left;
      while (left >= 3) {
        const size_t n = std::min<size_t>(left, 6);
        out.push_back({16, static_cast<uint8_t>(n - 3)});
        left -= n;
      }
    }
    while (left--) out.push_back({v, 0});
    i += run;
  }
  return out;
}

// These are the extra-bit widths that follow each run symbol. Plain lengths have none.
uint8_t extra_bits_of_run(uint8_t symbol) { return symbol == 16 ? 2 : symbol == 17 ? 3 : symbol == 18 ? 7 : 0; }

class BlockWriter {
 public:
  explicit BlockWriter(BitWriter& out) : m_out(out) {}

  // Writes the block of [symbols], which stand for [raw].
  void write(const std::vector<Symbol>& symbols, std::span<const uint8_t> raw, bool last) {
    // The frequencies cover 286 literal and length symbols, against k_distance_codes distance
    // codes.
    std::vector<uint32_t> literal_frequencies(286, 0), distance_frequencies(k_distance_codes, 0);
    uint64_t extra_bits = 0;
    for (const Symbol& s : symbols) {
      if (s.distance == 0) {
        ++literal_frequencies[s.length_or_literal];
        continue;
      }
      const int lc = length_code(s.length_or_literal), dc = distance_code(s.distance);
      ++literal_frequencies[k_first_length + lc];
      ++distance_frequencies[dc];
      // Extra bits cost the same under any code, so they are added to the dynamic and fixed totals
      // alike.
      extra_bits += k_length_extra[lc] + k_distance_extra[dc];
    }
    // End-of-block is counted once, so the literal code always holds at least one used symbol.
    ++literal_frequencies[k_end_of_block];

    std::vector<uint8_t> fixed_literals(k_literal_length_symbols), fixed_distances(k_distance_codes, 5);
    for (int i = 0; i < k_literal_length_symbols; ++i) fixed_literals[i] = static_cast<uint8_t>(fixed_literal_length(i));
    Code literals = make_code(code_lengths(literal_frequencies, k_longest_code));
    Code distances = make_code(code_lengths(distance_frequencies, k_longest_code));
    // With no matches every distance length is 0. Two one-bit codes are used instead so that a
    // complete distance code is described.
    if (std::all_of(distances.lengths.begin(), distances.lengths.end(), [](uint8_t l) { return l == 0; }))
      distances = make_code(std::vector<uint8_t>{1, 1});

    uint64_t header_bits = 0;
    Header header = dynamic_header(literals.lengths, distances.lengths, header_bits);
    const uint64_t dynamic_bits = header_bits + cost(literal_frequencies, literals.lengths) +
                                  cost(distance_frequencies, distances.lengths) + extra_bits;
    const uint64_t fixed_bits = cost(literal_frequencies, fixed_literals) +
                                cost(distance_frequencies, fixed_distances) + extra_bits;
    // Each stored piece of up to 65535 bytes is counted with 5 more bytes: its 3 header bits
    // rounded to a byte, plus its length and its complement. 100000 bytes give 100010 bytes, or
    // 800080 bits.
    const uint64_t stored_bits = (raw.size() + 5 * (raw.size() / 65535 + 1)) * 8;
    // On a tie, stored wins over both, and fixed wins over dynamic.
    if (stored_bits <= std::min(dynamic_bits, fixed_bits)) {
      write_stored(raw, last);
    } else if (fixed_bits <= dynamic_bits) {
      // The final-block flag comes first, then the 2-bit block type: 1 for fixed, 2 for dynamic.
      m_out.put(last, 1);
      m_out.put(1, 2);
      write_symbols(symbols, make_code(fixed_literals), make_code(fixed_distances));
    } else {
      m_out.put(last, 1);
      m_out.put(2, 2);
      write_header(header);
      write_symbols(symbols, literals, distances);
    }
  }

 private:
  struct Header {
    int literal_count, distance_count, length_count;
    Code length_code;
    std::vector<std::pair<uint8_t, uint8_t>> runs;
  };

  // Frequency times length, summed over the shorter of the two vectors.
  static uint64_t cost(const std::vector<uint32_t>& frequencies, const std::vector<uint8_t>& lengths) {
    uint64_t bits = 0;
    for (size_t i = 0; i < frequencies.size() && i < lengths.size(); ++i) bits += uint64_t{frequencies[i]} * lengths[i];
    return bits;
  }

  static Header dynamic_header(const std::vector<uint8_t>& literals, const std::vector<uint8_t>& distances,
                               uint64_t& bits) {
    Header h;
    h.literal_count = 286;
    while (h.literal_count > 257 && literals[h.literal_count - 1] == 0) --h.literal_count;
    h.distance_count = static_cast<int>(distances.size());
    while (h.distance_count > 1 && distances[h.distance_count - 1] == 0) --h.distance_count;
    // The literal and distance lengths are run-length coded as one sequence, so a run may cross
    // from one to the other.
    std::vector<uint8_t> all(literals.begin(), literals.begin() + h.literal_count);
    all.insert(all.end(), distances.begin(), distances.begin() + h.distance_count);
    h.runs = run_lengths(all);
    std::vector<uint32_t> frequencies(k_code_length_symbols, 0);
    for (auto [symbol, extra] : h.runs) ++frequencies[symbol];
    h.length_code = make_code(code_lengths(frequencies, k_longest_code_length_code));
    h.length_count = k_code_length_symbols;
    while (h.length_count > 4 && h.length_code.lengths[k_code_length_order[h.length_count - 1]] == 0) --h.length_count;
    // 5 + 5 + 4 bits of counts, then 3 bits for each code-length length sent.
    bits = 5 + 5 + 4 + 3 * h.length_count;
    for (auto [symbol, extra] : h.runs) bits += h.length_code.lengths[symbol] + extra_bits_of_run(symbol);
    return h;
  }

  void write_header(const Header& h) {
    // The counts are stored less 257, 1 and 4, matching the minimums kept in dynamic_header.
    m_out.put(h.literal_count - 257, 5);
    m_out.put(h.distance_count - 1, 5);
    m_out.put(h.length_count - 4, 4);
    for (int i = 0; i < h.length_count; ++i) m_out.put(h.length_code.lengths[k_code_length_order[i]], 3);
    for (auto [symbol, extra] : h.runs) {
      m_out.put(h.length_code.codes[symbol], h.length_code.lengths[symbol]);
      m_out.put(extra, extra_bits_of_run(symbol));
    }
  }

  void write_symbols(const std::vector<Symbol>& symbols, const Code& literals, const Code& distances) {
    for (const Symbol& s : symbols) {
      if (s.distance == 0) {
        m_out.put(literals.codes[s.length_or_literal], literals.lengths[s.length_or_literal]);
        continue;
      }
      const int lc = length_code(s.length_or_literal), dc = distance_code(s.distance);
      m_out.put(literals.codes[k_first_length + lc], literals.lengths[k_first_length + lc]);
      m_out.put(s.length_or_literal - k_length_base[lc], k_length_extra[lc]);
      m_out.put(distances.codes[dc], distances.lengths[dc]);
      m_out.put(s.distance - k_distance_base[dc], k_distance_extra[dc]);
    }
    m_out.put(literals.codes[k_end_of_block], literals.lengths[k_end_of_block]);
  }

  void write_stored(std::span<const uint8_t> raw, bool last) {
    // The do-while writes one header even for empty input. Only the piece that ends a final block
    // gets the final flag.
    do {
      const size_t n = std::min<size_t>(raw.size(), 65535);
      m_out.put(last && n == raw.size(), 1);
      m_out.put(0, 2);
      m_out.align();
      // After alignment, the length and its complement follow as 16 bits each, low byte first.
      m_out.put(static_cast<uint32_t>(n), 16);
      m_out.put(static_cast<uint32_t>(n ^ 0xFFFF), 16);
      for (size_t i = 0; i < n; ++i) m_out.put(raw[i], 8);
      raw = raw.subspan(n);
    } while (!raw.empty());
  }

  BitWriter& m_out;
};

// Finds matches in [in] and hands the symbols to [blocks] a block at a time.
class MatchFinder {
 public:
  // m_head holds the newest position per hash and m_previous the next older one, indexed by
  // position modulo the window, with -1 for none.
  explicit MatchFinder(std::span<const uint8_t> in)
      : m_in(in), m_head(1 << k_hash_bits, -1), m_previous(k_window, -1) {}

  void run(BlockWriter& blocks) {
    std::vector<Symbol> symbols;
    size_t block_start = 0;
    size_t i = 0;
    const size_t n = m_in.size();
    while (i < n) {
      int length = 0, distance = 0;
      longest_match(i, length, distance);
      // The lazy step enters i first, so the search at i + 1 can find a match at distance 1. If
      // that search finds a longer match, byte i goes out as a literal and the later match is
      // taken.
      if (length >= k_min_match && length < k_good_enough && i + 1 < n) {
        insert(i);
        int next_length = 0, next_distance = 0;
        longest_match(i + 1, next_length, next_distance);
        if (next_length > length) {
          symbols.push_back({m_in[i], 0});
          ++i;
          length = next_length;
          distance = next_distance;
        }
      }
      if (length >= k_min_match) {
        symbols.push_back({static_cast<uint16_t>(length), static_cast<uint16_t>(distance)});
        // Every covered position is entered, so later matches can start inside this one. insert
        // ignores i if it was entered during the lazy step.
        for (size_t j = i; j < i + static_cast<size_t>(length); ++j) insert(j);
        i += length;
      } else {
        symbols.push_back({m_in[i], 0});
        insert(i);
        ++i;
      }
      // raw is the span of input these symbols cover, so the block can fall back to being stored.
      // last is set only when the input is used up.
      if (symbols.size() >= k_block_symbols || i >= n) {
        blocks.write(symbols, m_in.subspan(block_start, i - block_start), i >= n);
        symbols.clear();
        block_start = i;
      }
    }
  }

 private:
  // Callers first check i + k_min_match against the size, so the three bytes read here exist.
  uint32_t hash_at(size_t i) const {
    const uint32_t v = m_in[i] | m_in[i + 1] << 8 | m_in[i + 2] << 16;
    return (v * 2654435761u) >> (32 - k_hash_bits);
  }

  // Enters position [i] into its hash chain, once.
  void insert(size_t i) {
    // m_inserted makes positions enter in increasing order, each at most once. The last
    // k_min_match - 1 positions lack three bytes and are skipped.
    if (i + k_min_match > m_in.size() || static_cast<int64_t>(i) < m_inserted) return;
    m_inserted = static_cast<int64_t>(i) + 1;
    const uint32_t h = hash_at(i);
    // The slot is reused every k_window positions, so a link may point to a position newer than
    // the candidate it was read for.
    m_previous[i % k_window] = m_head[h];
    m_head[h] = static_cast<int64_t>(i);
  }

  void longest_match(size_t i, int& best_length, int& best_distance) const {
    best_length = 0;
    if (i + k_min_match > m_in.size()) return;
    const size_t most = std::min<size_t>(k_max_match, m_in.size() - i);
    int64_t candidate = m_head[hash_at(i)];
    for (int chain = 0; chain < k_chain_limit && candidate >= 0; ++chain) {
      const size_t c = static_cast<size_t>(candidate);
      // The chain stops at the first candidate that is out of reach of a window distance.
      if (c >= i || i - c > k_window - 1) break;
      // A candidate that differs at the current best length cannot beat it, so it is skipped
      // without comparing from the start.
      if (m_in[c + best_length] == m_in[i + best_length]) {
        size_t len = 0;
        while (len < most && m_in[c + len] == m_in[i + len]) ++len;
        if (static_cast<int>(len) > best_length) {
          best_length = static_cast<int>(len);
          best_distance = static_cast<int>(i - c);
          if (len == most) break;
        }
      }
      const int64_t older = m_previous[c % k_window];
      // Links must strictly decrease. A link that does not comes from a reused slot, and the walk
      // stops.
      if (older >= candidate) break;
      candidate = older;
    }
    if (best_length < k_min_match) best_length = 0;
  }

  std::span<const uint8_t> m_in;
  std::vector<int64_t> m_head;
  std::vector<int64_t> m_previous;
  // This is one past the last position entered.
  int64_t m_inserted = 0;
};

}  // namespace

// The output is the two zlib header bytes, the deflate blocks, and the Adler-32 of the input.
// Empty input gives one block holding only end-of-block, which the fixed code writes in fewer bits
// than a stored block's 40.
std::vector<uint8_t> zlib_deflate(std::span<const uint8_t> in) {
  BitWriter out;
  out.put(0x78, 8);  // deflate with a 32 KB window
  out.put(0x9C, 8);  // default level, no dictionary; 0x789C is a multiple of 31
  BlockWriter blocks(out);
  if (in.empty())
    blocks.write({}, in, true);
  else
    MatchFinder(in).run(blocks);
  // The trailer must start on a byte boundary.
  out.align();
  const uint32_t adler = adler32(in);
  // Adler-32 is written high byte first, unlike deflate's fields.
  for (int shift : {24, 16, 8, 0}) out.bytes().push_back(static_cast<uint8_t>(adler >> shift));
  return std::move(out.bytes());
}

}  // namespace vesk::pictures

// Decompressing a zlib stream: stored, fixed-code and dynamic-code deflate
// blocks. Nothing in the stream is trusted: codes are checked when they are
// built, distances against what has been written, the output against its
// limit, and reading past the end of the input stops with a reason.
#include "pictures/checksums.h"
#include "pictures/deflate_tables.h"
#include "pictures/zlib_stream.h"

namespace vesk::pictures {
namespace {

using namespace deflate;

// Bits taken from the input lowest first. Past the end it reads zeros and
// remembers that it did.
class BitReader {
 public:
  explicit BitReader(std::span<const uint8_t> in) : m_in(in) {}

  // The next [n] (up to 24) bits, not consumed.
  uint32_t peek(int n) {
    // Refills one byte at a time, so at most 31 bits are ever buffered. Past the input it adds
    // zero bytes but still advances m_at, which is how past_end() later tells that made-up bits
    // were used.
    while (m_count < n) {
      const uint64_t byte = m_at < m_in.size() ? m_in[m_at] : 0;
      ++m_at;
      m_buffer |= byte << m_count;
      m_count += 8;
    }
    return static_cast<uint32_t>(m_buffer & ((uint64_t{1} << n) - 1));
  }
  void skip(int n) {
    m_buffer >>= n;
    m_count -= n;
  }
  uint32_t take(int n) {
    const uint32_t v = peek(n);
    skip(n);
    return v;
  }
  // Dropping m_count % 8 bits leaves only whole unread bytes in the buffer, which bytes() then
  // gives back.
  void align() { skip(m_count % 8); }
  // Whole bytes at the reading position, after align().
  std::span<const uint8_t> bytes(size_t n) {
    // Bytes already fetched into the buffer but not consumed are handed back: after align() with
    // m_at 10 and m_count 16, reading resumes at byte 8.
    const size_t at = m_at - m_count / 8;
    // Written as a subtraction so that a huge [n] cannot overflow; a request running past the
    // input returns an empty span and leaves the reader as it was.
    if (at > m_in.size() || n > m_in.size() - at) return {};
    m_buffer = 0;
    m_count = 0;
    m_at = at + n;
    return m_in.subspan(at, n);
  }
  // Consumed bits are the fetched bits less the buffered ones. For a 2-byte input, peek(24)
  // fetches 3 bytes (m_at 3, m_count 24); after skip(10), 14 remain and 10 ≤ 16, so it is not yet
  // past the end.
  bool past_end() const { return m_at * 8 - m_count > m_in.size() * 8; }
  // A partly consumed byte counts as read, so after the final block this points past its padding
  // bits.
  size_t byte_position() const { return m_at - m_count / 8; }

 private:
  std::span<const uint8_t> m_in;
  size_t m_at = 0;
  uint64_t m_buffer = 0;
  int m_count = 0;
};

// A canonical Huffman code: a table of the codes up to k_fast_bits long,
// indexed by the next input bits, and the code counts per length for the
// longer ones.
class HuffmanCode {
 public:
  static constexpr int k_fast_bits = 9;

  // Builds the code of [lengths] ([count] symbols); "" or why it is bad.
  std::string build(const uint8_t* lengths, int count) {
    // Counts the codes of each length. Length 0 means an unused symbol and is then dropped from
    // the counts.
    for (int& c : m_count) c = 0;
    for (int i = 0; i < count; ++i) ++m_count[lengths[i]];
    m_count[0] = 0;
    // [left] is the number of codes still free at each length. It doubles per length and loses the
    // codes used there. Lengths {1,1,1} give 2 - 3 = -1 and are rejected. A code with free codes
    // left is accepted, and decode() returns -1 for them.
    int left = 1;
    for (int len = 1; len <= k_longest_code; ++len) {
      left = 2 * left - m_count[len];
      if (left < 0) return "a Huffman code has too many codes of length " + std::to_string(len);
    }
    // offset[len] is where symbols of that length start in m_symbol, so m_symbol is sorted by
    // length, then by symbol: the canonical order.
    int offset[k_longest_code + 2] = {0};
    for (int len = 1; len <= k_longest_code; ++len) offset[len + 1] = offset[len] + m_count[len];
    for (int i = 0; i < count; ++i)
      if (lengths[i]) m_symbol[offset[lengths[i]]++] = static_cast<uint16_t>(i);
    // The fast table: each short code, its bits reversed as they arrive,
    // fills every entry that starts with it.
    for (uint16_t& e : m_fast) e = 0;
    // [code] walks the canonical codes in order and [index] the matching m_symbol entries.
    // Shifting [code] after each length gives the first code of the next one.
    int code = 0, index = 0;
    for (int len = 1; len <= k_fast_bits; ++len) {
      for (int i = 0; i < m_count[len]; ++i, ++code, ++index) {
        int reversed = 0;
        // The stream sends codes highest bit first but the reader yields the lowest first, so each
        // code is reversed. Length 2, code 01 becomes 2 and fills entries 2, 6, 10 and so on.
        for (int b = 0; b < len; ++b) reversed |= (code >> b & 1) << (len - 1 - b);
        // Each entry packs the length above bit 9 and the symbol (below 512) beneath it. Since
        // lengths start at 1, an entry of 0 means no short code.
        for (int e = reversed; e < (1 << k_fast_bits); e += 1 << len)
          m_fast[e] = static_cast<uint16_t>(len << 9 | m_symbol[index]);
      }
      code <<= 1;
    }
    return {};
  }

  // The next symbol, or -1 for bits that are no code.
  int decode(BitReader& in) const {
    // Peeking 15 bits may run past the input, but only the bits of the code found are consumed.
    const uint32_t bits = in.peek(k_longest_code);
    const uint16_t fast = m_fast[bits & ((1 << k_fast_bits) - 1)];
    if (fast) {
      in.skip(fast >> 9);
      return fast & 511;
    }
    // The slow path builds the code one bit at a time. [first] is the first canonical code of each
    // length, so code - first < count picks a symbol of that length.
    int code = 0, first = 0, index = 0;
    for (int len = 1; len <= k_longest_code; ++len) {
      code |= bits >> (len - 1) & 1;
      const int count = m_count[len];
      if (code - first < count) {
        in.skip(len);
        return m_symbol[index + code - first];
      }
      index += count;
      first = (first + count) << 1;
      code <<= 1;
    }
    return -1;
  }

 private:
  int m_count[k_longest_code + 1] = {0};
  // 288 entries hold the largest alphabet; the code-length (19) and distance (30) codes use a
  // prefix.
  uint16_t m_symbol[k_literal_length_symbols] = {0};
  uint16_t m_fast[1 << k_fast_bits] = {0};
};

class Inflater {
 public:
  // [most] bounds the whole size of [out], including anything it held before.
  Inflater(std::span<const uint8_t> in, std::vector<uint8_t>& out, size_t most) : m_in(in), m_out(out), m_most(most) {}

  std::string run() {
    bool last = false;
    while (!last) {
      // Each block starts with its final-block flag, then its 2-bit type.
      last = m_in.take(1);
      const uint32_t type = m_in.take(2);
      std::string problem = type == 0   ? stored()
                            : type == 1 ? fixed()
                            : type == 2 ? dynamic()
                                        : "a block of the unknown type 3";
      if (!problem.empty()) return problem;
      if (m_in.past_end()) return "the compressed data is cut short";
    }
    return {};
  }
  size_t end_position() const { return m_in.byte_position(); }

 private:
  std::string stored() {
    // LEN and NLEN are little-endian, and NLEN must be LEN's complement: 5 pairs with 0xFFFA, and
    // 5 ^ 0xFFFA = 0xFFFF.
    m_in.align();
    std::span<const uint8_t> header = m_in.bytes(4);
    if (header.empty()) return "a stored block is cut short";
    const uint32_t length = header[0] | header[1] << 8;
    if ((length ^ (header[2] | header[3] << 8)) != 0xFFFF) return "a stored block's length is damaged";
    std::span<const uint8_t> data = m_in.bytes(length);
    if (data.size() != length) return "a stored block is cut short";
    if (length > m_most - m_out.size()) return too_much();
    m_out.insert(m_out.end(), data.begin(), data.end());
    return {};
  }

  std::string fixed() {
    uint8_t lengths[k_literal_length_symbols + k_distance_codes];
    // Fixed blocks rebuild the fixed codes into the same members that dynamic blocks use.
    // Distances give 30 symbols 5 bits each, which leaves 2 of the 32 codes unused.
    for (int i = 0; i < k_literal_length_symbols; ++i) lengths[i] = static_cast<uint8_t>(fixed_literal_length(i));
    for (int i = 0; i < k_distance_codes; ++i) lengths[k_literal_length_symbols + i] = k_fixed_distance_length;
    m_literals.build(lengths, k_literal_length_symbols);
    m_distances.build(lengths + k_literal_length_symbols, k_distance_codes);
    return codes();
  }

  std::string dynamic() {
    // HLIT, HDIST and HCLEN. Their offsets let all-zero fields still mean 257, 1 and 4.
    const int literal_count = static_cast<int>(m_in.take(5)) + 257;
    const int distance_count = static_cast<int>(m_in.take(5)) + 1;
    const int length_count = static_cast<int>(m_in.take(4)) + 4;
    if (literal_count > 286 || distance_count > 30) return "a dynamic block has too many codes";
    uint8_t lengths[k_literal_length_symbols + k_distance_codes] = {0};
    // Lengths come in the permuted order; code-length symbols not listed stay 0. The array is then
    // reused for the literal and distance lengths.
    for (int i = 0; i < length_count; ++i) lengths[k_code_length_order[i]] = static_cast<uint8_t>(m_in.take(3));
    HuffmanCode length_code;
    if (std::string problem = length_code.build(lengths, k_code_length_symbols); !problem.empty()) return problem;
    const int total = literal_count + distance_count;
    // Literal and distance lengths form one sequence, so a repeat may run from one into the other.
    for (int i = 0; i < total;) {
      const int symbol = length_code.decode(m_in);
      if (symbol < 0) return "a code length is no code";
      if (symbol < 16) {
        lengths[i++] = static_cast<uint8_t>(symbol);
        continue;
      }
      int repeat = 0;
      uint8_t value = 0;
      if (symbol == 16) {
        if (i == 0) return "a code length repeats nothing";
        value = lengths[i - 1];
        // Symbol 16 repeats the previous length 3 to 6 times. Symbol 17 gives 3 to 10 zeros, and
        // 18 gives 11 to 138.
        repeat = 3 + static_cast<int>(m_in.take(2));
      } else {
        repeat = symbol == 17 ? 3 + static_cast<int>(m_in.take(3)) : 11 + static_cast<int>(m_in.take(7));
      }
      // Checked before writing, so a repeat can never write past [total].
      if (repeat > total - i) return "code lengths run past their count";
      while (repeat--) lengths[i++] = value;
    }
    if (m_in.past_end()) return "the compressed data is cut short";
    // Without a code for symbol 256, the block could never end.
    if (lengths[k_end_of_block] == 0) return "a dynamic block has no end code";
    if (std::string problem = m_literals.build(lengths, literal_count); !problem.empty()) return problem;
    if (std::string problem = m_distances.build(lengths + literal_count, distance_count); !problem.empty())
      return problem;
    return codes();
  }

  // The symbols of a block coded with m_literals and m_distances.
  std::string codes() {
    for (;;) {
      const int symbol = m_literals.decode(m_in);
      if (symbol < 0) return "a literal or length is no code";
      // Checked after every symbol because zero bits past the input may still decode to a valid
      // one.
      if (m_in.past_end()) return "the compressed data is cut short";
      if (symbol < k_end_of_block) {
        if (m_out.size() >= m_most) return too_much();
        m_out.push_back(static_cast<uint8_t>(symbol));
        continue;
      }
      if (symbol == k_end_of_block) return {};
      const int length_code = symbol - k_first_length;
      // Symbols 286 and 287 give length codes 29 and 30 and are rejected. Symbol 265 gives code 8:
      // 11 plus 1 extra bit, so 11 or 12.
      if (length_code >= k_length_codes) return "an unknown length code";
      const size_t length = k_length_base[length_code] + m_in.take(k_length_extra[length_code]);
      const int distance_code = m_distances.decode(m_in);
      if (distance_code < 0 || distance_code >= k_distance_codes) return "a distance is no code";
      const size_t distance = k_distance_base[distance_code] + m_in.take(k_distance_extra[distance_code]);
      // A distance may reach any byte already in [out], including ones held before this stream.
      if (distance > m_out.size()) return "a distance reaches before the start";
      if (length > m_most - m_out.size()) return too_much();
      const size_t from = m_out.size() - distance;
      // Copies byte by byte, so an overlapping match repeats itself: distance 1, length 4 writes
      // the last byte four times. Indexing rather than keeping a pointer stays valid when
      // push_back reallocates.
      for (size_t i = 0; i < length; ++i) m_out.push_back(m_out[from + i]);
    }
  }

  std::string too_much() const { return "more data than the " + std::to_string(m_most) + " bytes expected"; }

  BitReader m_in;
  std::vector<uint8_t>& m_out;
  size_t m_most;
  HuffmanCode m_literals;
  HuffmanCode m_distances;
};

}  // namespace

std::string zlib_inflate(std::span<const uint8_t> in, std::vector<uint8_t>& out, size_t most) {
  // The 2-byte header plus the 4-byte check value.
  if (in.size() < 6) return "the compressed data is cut short";
  const unsigned method = in[0], flags = in[1];
  // Method 8 (deflate) with a window field of at most 7, and the two bytes as a big-endian number
  // must be a multiple of 31. For example 0x789C = 30876 = 31 × 996.
  if ((method & 15) != 8 || method >> 4 > 7 || (method << 8 | flags) % 31 != 0) return "not a zlib stream";
  if (flags & 0x20) return "a zlib stream with a preset dictionary";
  // The check value covers only the bytes this call appends.
  const size_t start = out.size();
  Inflater inflater(in.subspan(2), out, most);
  if (std::string problem = inflater.run(); !problem.empty()) return problem;
  const size_t end = 2 + inflater.end_position();
  if (end > in.size() || in.size() - end < 4) return "the zlib check value is missing";
  const uint8_t* check = in.data() + end;
  // The Adler-32 value is stored big-endian right after the last block's byte.
  const uint32_t expected = static_cast<uint32_t>(check[0]) << 24 | check[1] << 16 | check[2] << 8 | check[3];
  if (adler32(std::span<const uint8_t>(out).subspan(start)) != expected) return "the zlib check value is wrong";
  return {};
}

}  // namespace vesk::pictures

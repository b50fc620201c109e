// CRC-32 (the reflected polynomial 0xEDB88320, a byte at a time from a
// table) and Adler-32 (sums taken modulo 65521 only every few thousand
// bytes, as far as they cannot overflow).
#include "pictures/checksums.h"

#include <array>

namespace vesk::pictures {
namespace {

std::array<uint32_t, 256> make_crc_table() {
  std::array<uint32_t, 256> table{};
  for (uint32_t n = 0; n < 256; ++n) {
    uint32_t c = n;
    for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[n] = c;
  }
  return table;
}

constexpr uint32_t k_adler_base = 65521;
// The most bytes whose sums fit in 32 bits before they are reduced.
constexpr size_t k_adler_run = 5552;

}  // namespace

uint32_t crc32(std::span<const uint8_t> bytes, uint32_t crc) {
  static const std::array<uint32_t, 256> table = make_crc_table();
  crc = ~crc;
  for (uint8_t b : bytes) crc = table[(crc ^ b) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

uint32_t adler32(std::span<const uint8_t> bytes, uint32_t adler) {
  uint32_t a = adler & 0xFFFF, b = adler >> 16;
  while (!bytes.empty()) {
    const size_t n = bytes.size() < k_adler_run ? bytes.size() : k_adler_run;
    for (size_t i = 0; i < n; ++i) {
      a += bytes[i];
      b += a;
    }
    a %= k_adler_base;
    b %= k_adler_base;
    bytes = bytes.subspan(n);
  }
  return b << 16 | a;
}

}  // namespace vesk::pictures

// The check values of the compressed picture formats: the CRC-32 that
// guards each PNG chunk and the Adler-32 that ends a zlib stream.
#pragma once

#include <cstdint>
#include <span>

namespace vesk::pictures {

// The CRC-32 of [bytes] going on from [crc] (0 to start).
uint32_t crc32(std::span<const uint8_t> bytes, uint32_t crc = 0);
// The Adler-32 of [bytes] going on from [adler] (1 to start).
uint32_t adler32(std::span<const uint8_t> bytes, uint32_t adler = 1);

}  // namespace vesk::pictures

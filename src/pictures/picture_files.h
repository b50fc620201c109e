// Reading and writing pictures: BMP (1, 4, 8, 16, 24 and 32 bits, top-down
// or bottom-up, uncompressed, bit fields, RLE4 and RLE8), PNG and JPEG (written
// only). The readers take bytes, never trust a size in them, and answer an
// error text instead of a picture for anything they cannot read.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "pictures/picture.h"

namespace vesk::pictures {

// A picture, or the reason (English, for the log) it could not be read.
struct ReadResult {
  bool ok = false;
  Picture picture;
  std::string reason;
};

// Reads a BMP file's bytes (with or without the 14-byte file header, so
// that a clipboard's device-independent bitmap reads as well) or a PNG
// file's bytes, told apart by their first bytes. Pictures of 8 bits or
// fewer keep their palette, filled up to 2^bits entries (a PNG's grey
// levels become one, its 2-bit pixels 4-bit ones); 16-bit ones stay 5-5-5
// (5-6-5 bit fields are converted); others become 24 or 32 bits (PNG: 24,
// alpha dropped). Pictures of more pixels than 16384 x 16384, or over
// 2^20 pixels a side, are refused.
ReadResult read_picture(std::span<const uint8_t> bytes);

// The bytes of a BMP file of [picture] in its own format (8, 4 and 1 bits
// with its palette), bottom-up as BMP files usually are.
std::vector<uint8_t> write_bmp(const Picture& picture);
// The bytes of a PNG file (8-bit RGB, or palette for 8 bits and fewer).
std::vector<uint8_t> write_png(const Picture& picture);
// The bytes of a baseline JPEG file of [quality] 1..100 (clamped), its
// colour sampled per 2 x 2 pixels below quality 90 and per pixel from 90
// on; nothing for a picture without pixels or over 65535 pixels a side.
inline constexpr int k_default_jpeg_quality = 75;
std::vector<uint8_t> write_jpeg(const Picture& picture, int quality);

// [picture] in another format: 32, 24, 16 bits, or 8, 4, 1 bits on the
// fixed palettes of palette_for(bits) (nearest colour, so that the same
// colour always gets the same index). An empty picture for any other [bits].
Picture convert(const Picture& picture, int bits);
// The fixed palettes used when a picture is made into 8, 4 or 1 bits.
const std::vector<Colour>& palette_for(int bits);

}  // namespace vesk::pictures

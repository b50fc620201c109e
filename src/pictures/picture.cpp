// A picture in memory: making a blank one and reading one pixel's colour
// whatever its format.
#include "pictures/picture.h"

namespace vesk::pictures {

size_t stride_for(int32_t width, int bits) {
  if (width <= 0) return 0;
  const size_t row_bits = static_cast<size_t>(width) * static_cast<size_t>(bits);
  return (row_bits + 31) / 32 * 4;
}

Picture Picture::blank(int32_t width, int32_t height, int bits) {
  Picture picture;
  picture.width = width > 0 ? width : 0;
  picture.height = height > 0 ? height : 0;
  picture.bits = bits;
  picture.stride = stride_for(picture.width, bits);
  picture.pixels.assign(picture.stride * static_cast<size_t>(picture.height), 0);
  // A palette picture of all zeros shows entry 0, which is black here.
  if (bits <= 8) picture.palette.assign(size_t{1} << bits, 0);
  return picture;
}

namespace {

Colour colour_of_bgr(const uint8_t* pixel) {
  return static_cast<Colour>(pixel[2]) | static_cast<Colour>(pixel[1]) << 8 |
         static_cast<Colour>(pixel[0]) << 16;
}

// A 5-bit channel widened to 8 bits, so that 31 becomes 255.
Colour widen(unsigned five) { return (five << 3) | (five >> 2); }

Colour colour_of_555(const uint8_t* pixel) {
  const unsigned value = pixel[0] | pixel[1] << 8;
  return widen((value >> 10) & 31) | widen((value >> 5) & 31) << 8 | widen(value & 31) << 16;
}

// The palette index of pixel [x] of a row of [bits]-bit indexes, the
// leftmost pixel of a byte in its highest bits.
unsigned index_at(const uint8_t* row, int32_t x, int bits) {
  const size_t bit = static_cast<size_t>(x) * static_cast<size_t>(bits);
  const unsigned shift = 8 - bits - bit % 8;
  return (row[bit / 8] >> shift) & ((1u << bits) - 1);
}

}  // namespace

Colour Picture::colour_at(int32_t x, int32_t y) const {
  if (x < 0 || y < 0 || x >= width || y >= height) return 0;
  const uint8_t* line = row(y);
  switch (bits) {
    case 32: return colour_of_bgr(line + static_cast<size_t>(x) * 4);
    case 24: return colour_of_bgr(line + static_cast<size_t>(x) * 3);
    case 16: return colour_of_555(line + static_cast<size_t>(x) * 2);
    case 8:
    case 4:
    case 1: {
      const unsigned index = index_at(line, x, bits);
      return index < palette.size() ? palette[index] : 0;
    }
    default: return 0;
  }
}

}  // namespace vesk::pictures

// A picture in memory: the pixels of a capture, a template loaded from a
// file or the clipboard, or what SAVEIMG writes. Rows are kept top-down,
// each [stride] bytes long (a multiple of 4, as a device-independent bitmap
// has them), so that a capture can be searched in place through its rows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vesk::pictures {

// Bits per pixel of the formats a picture can have:
//   32: blue, green, red and an unused byte;
//   24: blue, green, red;
//   16: 5-5-5 (bit 15 unused, red in bits 10-14, blue in bits 0-4),
//       little-endian, as a 16-bit device-independent bitmap holds it;
//   8, 4, 1: indexes into [palette], the leftmost pixel in the highest bits.
inline constexpr int k_formats[] = {32, 24, 16, 8, 4, 1};

// A colour as the platform writes it: 0x00BBGGRR.
using Colour = uint32_t;

struct Picture {
  int32_t width = 0;
  int32_t height = 0;
  int bits = 32;
  size_t stride = 0;             // bytes per row
  std::vector<uint8_t> pixels;   // height * stride bytes, top row first
  std::vector<Colour> palette;   // for 8, 4 and 1 bits: up to 256 entries

  // Makes an empty (black) picture of the size and format.
  static Picture blank(int32_t width, int32_t height, int bits);

  uint8_t* row(int32_t y) { return pixels.data() + static_cast<size_t>(y) * stride; }
  const uint8_t* row(int32_t y) const { return pixels.data() + static_cast<size_t>(y) * stride; }
  // The colour of a pixel, whatever the format (palette looked up, 16 bits
  // widened by repeating the high bits).
  Colour colour_at(int32_t x, int32_t y) const;
};

// The bytes of one row of [bits]-bit pixels, [width] wide, rounded up to 4.
size_t stride_for(int32_t width, int bits);

}  // namespace vesk::pictures

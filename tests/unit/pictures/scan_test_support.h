// Pictures drawn as text for the search tests: each character of a line is
// one pixel, its colour taken from a small table.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "pictures/picture.h"
#include "pictures/scan.h"

namespace vesk::pictures::testing {

// Sets pixel ([x], [y]) of a 32, 24, 16 or 8-bit picture to [colour]
// 0x00BBGGRR (16 bits: its 5 high bits per channel; 8 bits: its low byte
// is the index).
inline void put(Picture& picture, int32_t x, int32_t y, Colour colour) {
  uint8_t* p = picture.row(y) + static_cast<size_t>(x) * (picture.bits / 8);
  const unsigned red = colour & 0xFF, green = colour >> 8 & 0xFF, blue = colour >> 16 & 0xFF;
  switch (picture.bits) {
    case 32: p[3] = 0; [[fallthrough]];
    case 24: p[0] = static_cast<uint8_t>(blue), p[1] = static_cast<uint8_t>(green), p[2] = static_cast<uint8_t>(red); break;
    case 16: {
      const unsigned value = (red >> 3) << 10 | (green >> 3) << 5 | blue >> 3;
      p[0] = static_cast<uint8_t>(value), p[1] = static_cast<uint8_t>(value >> 8);
      break;
    }
    default: p[0] = static_cast<uint8_t>(colour);
  }
}

// The colour of a character: '.' white, '#' black, 'r' red, 'g' green,
// 'b' blue, 'y' yellow; anything else a grey of the character's code.
inline Colour colour_of(char c) {
  switch (c) {
    case '.': return 0xFFFFFF;
    case '#': return 0x000000;
    case 'r': return 0x0000FF;
    case 'g': return 0x00FF00;
    case 'b': return 0xFF0000;
    case 'y': return 0x00FFFF;
    default: return static_cast<Colour>(static_cast<uint8_t>(c)) * 0x010101;
  }
}

inline Picture drawn(const std::vector<std::string>& lines, int bits = 32) {
  const auto width = static_cast<int32_t>(lines.empty() ? 0 : lines[0].size());
  Picture picture = Picture::blank(width, static_cast<int32_t>(lines.size()), bits);
  for (size_t y = 0; y < lines.size(); ++y) {
    for (size_t x = 0; x < lines[y].size(); ++x) {
      const char c = lines[y][x];
      put(picture, static_cast<int32_t>(x), static_cast<int32_t>(y),
          bits == 8 ? static_cast<Colour>(static_cast<uint8_t>(c)) : colour_of(c));
    }
  }
  return picture;
}

// The hits as "x,y x,y ...".
inline std::string listed(const ScanResult& result) {
  std::string text;
  for (const HitPoint& hit : result.hits) {
    if (!text.empty()) text += ' ';
    text += std::to_string(hit.x) + ',' + std::to_string(hit.y);
  }
  return text;
}

}  // namespace vesk::pictures::testing

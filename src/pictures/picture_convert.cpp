// Turning a picture into another pixel format, and the fixed palettes that
// 8, 4 and 1-bit pictures get. Every path that needs a picture of fewer
// colours (SAVEIMG's formats, the palette comparison of the search, which
// converts both the capture and the template) comes here, so the same
// colour always lands on the same index.
#include <array>

#include "pictures/picture_formats.h"

namespace vesk::pictures {
namespace {

// The 8-bit palette: a 6 x 6 x 6 colour cube (levels 0, 51, ..., 255),
// index 36 * red + 6 * green + blue, then 40 greys between the cube's own
// (255 * i / 41 rounded, i = 1..40).
constexpr int k_cube_levels = 6;
constexpr int k_cube_size = 216;
constexpr int k_extra_greys = 40;

int cube_level(int i) { return i * 51; }
int extra_grey(int i) { return (255 * (i + 1) + 20) / 41; }

std::vector<Colour> make_palette(int bits) {
  auto rgb = [](int r, int g, int b) { return static_cast<Colour>(r | g << 8 | b << 16); };
  std::vector<Colour> palette;
  if (bits == 8) {
    for (int r = 0; r < k_cube_levels; ++r)
      for (int g = 0; g < k_cube_levels; ++g)
        for (int b = 0; b < k_cube_levels; ++b) palette.push_back(rgb(cube_level(r), cube_level(g), cube_level(b)));
    for (int i = 0; i < k_extra_greys; ++i) palette.push_back(rgb(extra_grey(i), extra_grey(i), extra_grey(i)));
  } else if (bits == 4) {
    // The 16 colours of a standard display, in their usual order.
    palette = {0x000000, 0x000080, 0x008000, 0x008080, 0x800000, 0x800080, 0x808000, 0xC0C0C0,
               0x808080, 0x0000FF, 0x00FF00, 0x00FFFF, 0xFF0000, 0xFF00FF, 0xFFFF00, 0xFFFFFF};
  } else if (bits == 1) {
    palette = {0x000000, 0xFFFFFF};
  }
  return palette;
}

int red(Colour c) { return c & 0xFF; }
int green(Colour c) { return c >> 8 & 0xFF; }
int blue(Colour c) { return c >> 16 & 0xFF; }

int distance(Colour a, Colour b) {
  const int dr = red(a) - red(b), dg = green(a) - green(b), db = blue(a) - blue(b);
  return dr * dr + dg * dg + db * db;
}

// The nearest colour of the 8-bit palette. The cube's nearest entry is the
// nearest level on each channel; the nearest grey is the one nearest to
// the mean of the channels. The cube wins a tie.
uint8_t nearest_in_cube(Colour c) {
  const int r = (red(c) + 25) / 51, g = (green(c) + 25) / 51, b = (blue(c) + 25) / 51;
  const int cube_index = 36 * r + 6 * g + b;
  const int best_cube = distance(c, palette_for(8)[cube_index]);
  const int sum = red(c) + green(c) + blue(c);
  const int guess = (sum * 41 + 382) / 765 - 1;
  int best = cube_index, best_distance = best_cube;
  for (int i = guess - 1; i <= guess + 1; ++i) {
    if (i < 0 || i >= k_extra_greys) continue;
    const int d = distance(c, palette_for(8)[k_cube_size + i]);
    if (d < best_distance) best = k_cube_size + i, best_distance = d;
  }
  return static_cast<uint8_t>(best);
}

uint8_t nearest_in(const std::vector<Colour>& palette, Colour c) {
  size_t best = 0;
  int best_distance = distance(c, palette[0]);
  for (size_t i = 1; i < palette.size(); ++i) {
    const int d = distance(c, palette[i]);
    if (d < best_distance) best = i, best_distance = d;
  }
  return static_cast<uint8_t>(best);
}

uint8_t nearest_index(Colour c, int bits) {
  if (bits == 8) return nearest_in_cube(c);
  if (bits == 4) return nearest_in(palette_for(4), c);
  return red(c) + green(c) + blue(c) >= 383 ? 1 : 0;
}

// The colours of row [y] of [picture]; blue, green, red bytes read
// straight, other formats through colour_at.
void read_row(const Picture& picture, int32_t y, std::vector<Colour>& out) {
  if (picture.bits == 32 || picture.bits == 24) {
    const size_t step = static_cast<size_t>(picture.bits / 8);
    const uint8_t* p = picture.row(y);
    for (int32_t x = 0; x < picture.width; ++x, p += step)
      out[x] = static_cast<Colour>(p[2]) | static_cast<Colour>(p[1]) << 8 | static_cast<Colour>(p[0]) << 16;
    return;
  }
  for (int32_t x = 0; x < picture.width; ++x) out[x] = picture.colour_at(x, y);
}

// The nearest palette index of colours met before, by a hash of the
// colour: a screen holds few colours, each in many pixels.
class NearestCache {
 public:
  explicit NearestCache(int bits) : m_bits(bits), m_colours(k_size, k_none), m_indexes(k_size, 0) {}
  uint8_t index_of(Colour c) {
    const size_t slot = (c * 2654435761u) >> (32 - k_bits);
    if (m_colours[slot] != c) {
      m_colours[slot] = c;
      m_indexes[slot] = nearest_index(c, m_bits);
    }
    return m_indexes[slot];
  }

 private:
  static constexpr int k_bits = 12;
  static constexpr size_t k_size = size_t{1} << k_bits;
  static constexpr Colour k_none = 0xFF000000;  // no colour has its top byte set
  int m_bits;
  std::vector<Colour> m_colours;
  std::vector<uint8_t> m_indexes;
};

// Writes [colours] as row [y] of [picture], which has one of the formats.
void write_row(const std::vector<Colour>& colours, Picture& picture, int32_t y, NearestCache& nearest) {
  uint8_t* row = picture.row(y);
  for (int32_t x = 0; x < picture.width; ++x) {
    const Colour c = colours[x];
    if (picture.bits >= 24) {
      uint8_t* p = row + x * (picture.bits / 8);
      p[0] = static_cast<uint8_t>(blue(c));
      p[1] = static_cast<uint8_t>(green(c));
      p[2] = static_cast<uint8_t>(red(c));
      if (picture.bits == 32) p[3] = 0;
    } else if (picture.bits == 16) {
      const unsigned v = (red(c) >> 3) << 10 | (green(c) >> 3) << 5 | blue(c) >> 3;
      row[2 * x] = static_cast<uint8_t>(v);
      row[2 * x + 1] = static_cast<uint8_t>(v >> 8);
    } else {
      const unsigned index = nearest.index_of(c);
      const int per_byte = 8 / picture.bits;
      const int shift = (per_byte - 1 - x % per_byte) * picture.bits;
      uint8_t& b = row[x / per_byte];
      b = static_cast<uint8_t>((b & ~(((1u << picture.bits) - 1) << shift)) | index << shift);
    }
  }
}

bool is_format(int bits) {
  for (int f : k_formats)
    if (f == bits) return true;
  return false;
}

}  // namespace

const std::vector<Colour>& palette_for(int bits) {
  static const std::array<std::vector<Colour>, 3> palettes = {make_palette(1), make_palette(4), make_palette(8)};
  static const std::vector<Colour> none;
  return bits == 1 ? palettes[0] : bits == 4 ? palettes[1] : bits == 8 ? palettes[2] : none;
}

Picture convert(const Picture& picture, int bits) {
  if (!is_format(bits) || !is_format(picture.bits)) return Picture{};
  if (bits == picture.bits && (bits > 8 || picture.palette == palette_for(bits))) return picture;
  Picture result = Picture::blank(picture.width, picture.height, bits);
  result.palette = palette_for(bits);
  std::vector<Colour> colours(static_cast<size_t>(picture.width));
  NearestCache nearest(bits);
  for (int32_t y = 0; y < picture.height; ++y) {
    read_row(picture, y, colours);
    write_row(colours, result, y, nearest);
  }
  return result;
}

}  // namespace vesk::pictures

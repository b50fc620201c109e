// Pixel format conversion and the fixed palettes: the nearest colour must
// really be the nearest, and the same colour must land on the same index
// whatever format it came from.
#include <gtest/gtest.h>

#include <set>

#include "pictures/picture_files.h"

namespace vesk::pictures {
namespace {

// Squared distance over the three byte channels, so ties between palette entries compare equal and
// the test accepts any of them.
int distance(Colour a, Colour b) {
  int d = 0;
  for (int shift : {0, 8, 16}) {
    const int c = static_cast<int>(a >> shift & 0xFF) - static_cast<int>(b >> shift & 0xFF);
    d += c * c;
  }
  return d;
}

// A one-row 24-bit picture of [colours].
Picture row_of(const std::vector<Colour>& colours) {
  // Each colour's bytes go high first, so 0x0000FF (red) becomes the bytes 0, 0, 0xFF: blue,
  // green, red in file order.
  Picture p = Picture::blank(static_cast<int32_t>(colours.size()), 1, 24);
  for (size_t x = 0; x < colours.size(); ++x) {
    p.row(0)[3 * x] = static_cast<uint8_t>(colours[x] >> 16);
    p.row(0)[3 * x + 1] = static_cast<uint8_t>(colours[x] >> 8);
    p.row(0)[3 * x + 2] = static_cast<uint8_t>(colours[x]);
  }
  return p;
}

// Only for 1, 4 or 8 bits: the leftmost pixel sits in the high bits, so at 4 bits pixel 3 is the
// low nibble of byte 1, a shift of (2 - 1 - 1) * 4 = 0 and a mask of 0xF.
unsigned index_at(const Picture& p, int32_t x) {
  const int per_byte = 8 / p.bits;
  return p.row(0)[x / per_byte] >> (per_byte - 1 - x % per_byte) * p.bits & ((1u << p.bits) - 1);
}

TEST(Convert, FixedPalettesHaveDistinctColours) {
  for (int bits : {1, 4, 8}) {
    const std::vector<Colour>& palette = palette_for(bits);
    ASSERT_EQ(palette.size(), size_t{1} << bits);
    EXPECT_EQ(std::set<Colour>(palette.begin(), palette.end()).size(), palette.size());
    EXPECT_EQ(palette.front(), 0u);
  }
  EXPECT_EQ(palette_for(8)[215], 0xFFFFFFu);
  EXPECT_EQ(palette_for(4)[9], 0x0000FFu);  // red
  EXPECT_TRUE(palette_for(24).empty());
}

TEST(Convert, PaletteColoursMapToThemselvesAndOthersToTheNearest) {
  for (int bits : {1, 4, 8}) {
    const std::vector<Colour>& palette = palette_for(bits);
    Picture exact = convert(row_of(palette), bits);
    for (size_t i = 0; i < palette.size(); ++i) EXPECT_EQ(index_at(exact, static_cast<int32_t>(i)), i);

    std::vector<Colour> colours;
    uint32_t seed = 12345;
    // A fixed linear congruential sequence, so every run checks the same 3000 colours; bits 8 to
    // 31 of the seed give the 24-bit colour.
    for (int i = 0; i < 3000; ++i) {
      seed = seed * 1103515245 + 12345;
      colours.push_back(seed >> 8 & 0xFFFFFF);
    }
    for (int v = 0; v < 256; ++v) colours.push_back(static_cast<Colour>(v * 0x010101));  // every grey
    Picture near = convert(row_of(colours), bits);
    ASSERT_EQ(near.palette, palette);
    // The index is checked by its distance, not its number, because two entries equally near are
    // both right.
    for (size_t x = 0; x < colours.size(); ++x) {
      int best = INT32_MAX;
      for (Colour c : palette) best = std::min(best, distance(c, colours[x]));
      ASSERT_EQ(distance(palette[index_at(near, static_cast<int32_t>(x))], colours[x]), best)
          << bits << " bits, colour " << std::hex << colours[x];
    }
  }
}

TEST(Convert, SameColourSameIndexFromEveryFormat) {
  const std::vector<Colour> colours = {0x123456, 0xFFFFFF, 0x000000, 0x8080FF, 0x3366CC};
  Picture source = row_of(colours);
  Picture from24 = convert(source, 8);
  Picture from32 = convert(convert(source, 32), 8);
  // An 8-bit picture on a palette of its own is remapped onto the fixed one.
  Picture own = Picture::blank(5, 1, 8);
  own.palette = {0x000000, 0x123456, 0xFFFFFF, 0x8080FF, 0x3366CC};
  // The indexes are chosen so that pixel x holds colours[x], matching the 24-bit source.
  own.row(0)[0] = 1, own.row(0)[1] = 2, own.row(0)[2] = 0, own.row(0)[3] = 3, own.row(0)[4] = 4;
  Picture from_own = convert(own, 8);
  EXPECT_EQ(from32.pixels, from24.pixels);
  EXPECT_EQ(from_own.pixels, from24.pixels);
  // An 8-bit picture already on the fixed palette must come back unchanged.
  EXPECT_EQ(convert(from24, 8).pixels, from24.pixels);
}

TEST(Convert, TrueColourFormats) {
  Picture source = row_of({0x0000FF, 0xF8FFFF});
  Picture p16 = convert(source, 16);
  // Red 0xFF keeps its top five bits, 0x1F, in bits 10 to 14 of the 5-5-5 pixel.
  EXPECT_EQ(p16.row(0)[0] | p16.row(0)[1] << 8, 0x7C00);                   // red
  EXPECT_EQ(p16.row(0)[2] | p16.row(0)[3] << 8, 0x001F | 0x1F << 5 | 0x1F << 10);  // high bits kept
  Picture p32 = convert(source, 32);
  // Two pixels of four bytes each, with no padding needed.
  EXPECT_EQ(p32.stride, 8u);
  EXPECT_EQ(std::vector<uint8_t>(p32.row(0), p32.row(0) + 8),
            (std::vector<uint8_t>{0, 0, 0xFF, 0, 0xF8, 0xFF, 0xFF, 0}));
  EXPECT_EQ(convert(p32, 24).pixels, source.pixels);
  // An unknown depth gives an empty picture, told by its zero width.
  EXPECT_EQ(convert(source, 12).width, 0);  // not a format
}

}  // namespace
}  // namespace vesk::pictures

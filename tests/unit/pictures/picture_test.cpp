// A picture's rows and the colour of one pixel in every format.
#include "pictures/picture.h"

#include <gtest/gtest.h>

namespace vesk::pictures {
namespace {

// Each row takes width times bits, rounded up to whole bytes, then padded to a multiple of four.
// For example, 5 pixels at 24 bits are 15 bytes, padded to 16, and 9 pixels at 4 bits are 36 bits,
// so 5 bytes, padded to 8.
TEST(PictureTest, RowsAreRoundedUpToFourBytes) {
  EXPECT_EQ(stride_for(1, 32), 4u);
  EXPECT_EQ(stride_for(5, 24), 16u);
  EXPECT_EQ(stride_for(3, 16), 8u);
  EXPECT_EQ(stride_for(5, 8), 8u);
  EXPECT_EQ(stride_for(9, 4), 8u);
  EXPECT_EQ(stride_for(33, 1), 8u);
  EXPECT_EQ(stride_for(0, 32), 0u);
  const Picture picture = Picture::blank(5, 3, 24);
  // Three rows of 16 bytes each, because the padding counts in the buffer's size.
  EXPECT_EQ(picture.pixels.size(), 48u);
  EXPECT_EQ(picture.colour_at(4, 2), 0u);
}

TEST(PictureTest, ColourOfAPixelInEveryFormat) {
  Picture wide = Picture::blank(2, 1, 32);
  // Pixel 1 starts at byte 4. Its first byte becomes the colour's top byte, and the fourth byte
  // stays out of the colour.
  wide.row(0)[4] = 0x11, wide.row(0)[5] = 0x22, wide.row(0)[6] = 0x33, wide.row(0)[7] = 0x44;
  EXPECT_EQ(wide.colour_at(1, 0), 0x112233u);
  Picture three = Picture::blank(2, 2, 24);
  three.row(1)[3] = 0xAA, three.row(1)[4] = 0xBB, three.row(1)[5] = 0xCC;
  EXPECT_EQ(three.colour_at(1, 1), 0xAABBCCu);
  Picture sixteen = Picture::blank(1, 1, 16);
  sixteen.row(0)[0] = 0x1F, sixteen.row(0)[1] = 0xFC;  // red 31, green 0, blue 31, top bit set
  EXPECT_EQ(sixteen.colour_at(0, 0), 0xFF00FFu);
  // A 5-bit channel is widened to 8 bits, so 31 gives 0xFF and 1 gives 0x08.
  sixteen.row(0)[0] = 0x20, sixteen.row(0)[1] = 0x00;  // green 1
  EXPECT_EQ(sixteen.colour_at(0, 0), 0x000800u);
  EXPECT_EQ(wide.colour_at(2, 0), 0u);
  EXPECT_EQ(wide.colour_at(-1, 0), 0u);
}

TEST(PictureTest, PaletteIndexesFromTheHighBitsFirst) {
  Picture four = Picture::blank(3, 1, 4);
  four.palette[1] = 0x0000FF, four.palette[2] = 0x00FF00, four.palette[3] = 0xFF0000;
  // Byte 0x12 holds indexes 1 and 2, high half first; the high half of 0x30 holds index 3.
  four.row(0)[0] = 0x12, four.row(0)[1] = 0x30;
  EXPECT_EQ(four.colour_at(0, 0), 0x0000FFu);
  EXPECT_EQ(four.colour_at(1, 0), 0x00FF00u);
  EXPECT_EQ(four.colour_at(2, 0), 0xFF0000u);
  // Pixel 9 is bit 1 from the top of byte 1, hence the mask 0x40 below.
  Picture one = Picture::blank(10, 1, 1);
  one.palette[1] = 0xFFFFFF;
  one.row(0)[1] = 0x40;  // pixel 9
  EXPECT_EQ(one.colour_at(9, 0), 0xFFFFFFu);
  EXPECT_EQ(one.colour_at(8, 0), 0u);
  Picture eight = Picture::blank(1, 1, 8);
  eight.palette.resize(4);
  eight.row(0)[0] = 200;  // beyond the palette
  EXPECT_EQ(eight.colour_at(0, 0), 0u);
}

}  // namespace
}  // namespace vesk::pictures

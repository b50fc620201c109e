// BMP files: round trips of every format, hand-made bitmaps of each header
// kind and compression, and broken files that must be refused with a reason.
#include <gtest/gtest.h>

#include "pictures/byte_order.h"
#include "pictures/picture_files.h"

namespace vesk::pictures {
namespace {

// A device-independent bitmap as the test writes it by hand.
struct Dib {
  uint32_t header_size = 40;
  int32_t width = 1;
  int32_t height = 1;
  uint16_t bits = 24;
  uint32_t compression = 0;
  uint32_t colours_used = 0;
  std::vector<uint32_t> masks;     // after the header, or inside it from 52 bytes on
  std::vector<uint8_t> palette;    // the palette's bytes as they stand
  std::vector<uint8_t> pixels;
};

std::vector<uint8_t> dib_bytes(const Dib& d, bool file_header) {
  std::vector<uint8_t> h;
  put_le32(h, d.header_size);
  if (d.header_size == 12) {
    put_le16(h, static_cast<uint32_t>(d.width));
    put_le16(h, static_cast<uint32_t>(d.height));
    put_le16(h, 1);
    put_le16(h, d.bits);
  } else {
    put_le32(h, static_cast<uint32_t>(d.width));
    put_le32(h, static_cast<uint32_t>(d.height));
    put_le16(h, 1);
    put_le16(h, d.bits);
    put_le32(h, d.compression);
    for (uint32_t v : {0u, 0u, 0u}) put_le32(h, v);
    put_le32(h, d.colours_used);
    put_le32(h, 0);
    bool masks_inside = d.header_size >= 52;
    if (masks_inside)
      for (uint32_t m : d.masks) put_le32(h, m);
    h.resize(d.header_size, 0);
    if (!masks_inside)
      for (uint32_t m : d.masks) put_le32(h, m);
  }
  h.insert(h.end(), d.palette.begin(), d.palette.end());
  std::vector<uint8_t> out;
  if (file_header) {
    out = {'B', 'M'};
    put_le32(out, static_cast<uint32_t>(14 + h.size() + d.pixels.size()));
    put_le32(out, 0);
    put_le32(out, static_cast<uint32_t>(14 + h.size()));
  }
  out.insert(out.end(), h.begin(), h.end());
  out.insert(out.end(), d.pixels.begin(), d.pixels.end());
  return out;
}

Picture read_ok(const std::vector<uint8_t>& bytes) {
  ReadResult r = read_picture(bytes);
  EXPECT_TRUE(r.ok) << r.reason;
  return r.picture;
}

// A picture of [bits] with every byte of its rows set from a pattern (the
// padding left at zero).
Picture pattern(int32_t width, int32_t height, int bits) {
  Picture p = Picture::blank(width, height, bits);
  if (bits <= 8) p.palette = palette_for(bits);
  const size_t used = (static_cast<size_t>(width) * bits + 7) / 8;
  for (int32_t y = 0; y < height; ++y)
    for (size_t i = 0; i < used; ++i) p.row(y)[i] = static_cast<uint8_t>(y * 31 + i * 7 + 1);
  if (bits == 16)  // bit 15 is not part of a 5-5-5 pixel
    for (int32_t y = 0; y < height; ++y)
      for (int32_t x = 0; x < width; ++x) p.row(y)[2 * x + 1] &= 0x7F;
  if (bits < 8 && width * bits % 8)  // nor are the bits after the last pixel
    for (int32_t y = 0; y < height; ++y) p.row(y)[used - 1] &= static_cast<uint8_t>(0xFF << (8 - width * bits % 8));
  return p;
}

TEST(Bmp, EveryFormatComesBackAsItWasWritten) {
  for (int bits : k_formats) {
    Picture p = pattern(7, 3, bits);
    Picture back = read_ok(write_bmp(p));
    EXPECT_EQ(back.bits, bits);
    EXPECT_EQ(back.width, 7);
    EXPECT_EQ(back.height, 3);
    EXPECT_EQ(back.pixels, p.pixels) << bits << " bits";
    if (bits <= 8) {
      EXPECT_EQ(back.palette, p.palette) << bits << " bits";
    }
  }
}

TEST(Bmp, WrittenFileIsBottomUpWithItsHeaders) {
  Picture p = Picture::blank(1, 2, 24);
  p.row(0)[2] = 0xFF;  // top pixel red
  std::vector<uint8_t> bytes = write_bmp(p);
  ASSERT_EQ(bytes.size(), 14u + 40 + 2 * 4);
  EXPECT_EQ(bytes[0], 'B');
  EXPECT_EQ(le32(bytes.data() + 2), bytes.size());
  EXPECT_EQ(le32(bytes.data() + 10), 54u);
  EXPECT_EQ(le32(bytes.data() + 14 + 8), 2u);  // positive height: bottom-up
  EXPECT_EQ(bytes[54 + 4 + 2], 0xFF);           // the top row comes last
}

TEST(Bmp, CoreHeaderWithThreeBytePalette) {
  Dib d;
  d.header_size = 12;
  d.width = 3;
  d.height = 2;
  d.bits = 1;
  d.palette = {0, 0, 0xFF, 0xFF, 0, 0};  // red, blue
  d.pixels = {0b10100000, 0, 0, 0, 0b01000000, 0, 0, 0};
  Picture p = read_ok(dib_bytes(d, true));
  ASSERT_EQ(p.bits, 1);
  EXPECT_EQ(p.palette, (std::vector<Colour>{0x0000FF, 0xFF0000}));
  EXPECT_EQ(p.row(0)[0], 0b01000000);  // the file's last row is the top one
  EXPECT_EQ(p.row(1)[0], 0b10100000);
}

TEST(Bmp, ClipboardBitmapWithoutFileHeaderAndShortPalette) {
  Dib d;
  d.width = 2;
  d.height = -2;  // top-down
  d.bits = 8;
  d.colours_used = 2;
  d.palette = {0, 0xFF, 0, 0, 0xFF, 0xFF, 0xFF, 0};
  d.pixels = {1, 0, 0, 0, 0, 1, 0, 0};
  Picture p = read_ok(dib_bytes(d, false));
  ASSERT_EQ(p.bits, 8);
  // The palette is filled up so that any index is valid.
  ASSERT_EQ(p.palette.size(), 256u);
  EXPECT_EQ(p.palette[0], 0x00FF00u);
  EXPECT_EQ(p.palette[1], 0xFFFFFFu);
  EXPECT_EQ(p.palette[2], 0u);
  EXPECT_EQ(p.row(0)[0], 1);
  EXPECT_EQ(p.row(1)[1], 1);
}

TEST(Bmp, FourBitsAndTwentyFourBitsTopDownAndBottomUp) {
  Dib d;
  d.width = 3;
  d.height = 1;
  d.bits = 4;
  d.palette.assign(16 * 4, 0);
  d.pixels = {0x12, 0x30, 0, 0};
  EXPECT_EQ(read_ok(dib_bytes(d, true)).row(0)[0], 0x12);

  d = Dib{};
  d.width = 1;
  d.height = -2;
  d.pixels = {1, 2, 3, 0, 4, 5, 6, 0};
  Picture top_down = read_ok(dib_bytes(d, true));
  EXPECT_EQ(top_down.row(0)[0], 1);
  EXPECT_EQ(top_down.row(1)[0], 4);
  d.height = 2;
  Picture bottom_up = read_ok(dib_bytes(d, true));
  EXPECT_EQ(bottom_up.row(0)[0], 4);
}

TEST(Bmp, BitFieldsOf16And32Bits) {
  // 5-6-5 in a V5 header, masks inside the header: red, green, blue, white.
  Dib d;
  d.header_size = 124;
  d.width = 4;
  d.bits = 16;
  d.compression = 3;
  d.masks = {0xF800, 0x07E0, 0x001F};
  d.pixels = {0x00, 0xF8, 0xE0, 0x07, 0x1F, 0x00, 0xFF, 0xFF};
  Picture p = read_ok(dib_bytes(d, false));
  ASSERT_EQ(p.bits, 16);
  EXPECT_EQ(le16(p.row(0)), 0x7C00);
  EXPECT_EQ(le16(p.row(0) + 2), 0x03E0);
  EXPECT_EQ(le16(p.row(0) + 4), 0x001F);
  EXPECT_EQ(le16(p.row(0) + 6), 0x7FFF);

  // 5-5-5 masks after a 40-byte header stay as they are.
  d = Dib{};
  d.bits = 16;
  d.compression = 3;
  d.masks = {0x7C00, 0x03E0, 0x001F};
  d.pixels = {0x34, 0x12, 0, 0};
  EXPECT_EQ(le16(read_ok(dib_bytes(d, true)).row(0)), 0x1234);

  // 32 bits with red in the low byte, in a V4 header.
  d = Dib{};
  d.header_size = 108;
  d.bits = 32;
  d.compression = 3;
  d.masks = {0x000000FF, 0x0000FF00, 0x00FF0000};
  d.pixels = {0x11, 0x22, 0x33, 0x44};
  Picture q = read_ok(dib_bytes(d, true));
  ASSERT_EQ(q.bits, 32);
  EXPECT_EQ(q.row(0)[0], 0x33);  // blue
  EXPECT_EQ(q.row(0)[1], 0x22);
  EXPECT_EQ(q.row(0)[2], 0x11);  // red
}

TEST(Bmp, Rle8RunsLiteralsJumpsAndEnds) {
  Dib d;
  d.width = 5;
  d.height = 3;
  d.bits = 8;
  d.compression = 1;
  d.palette.assign(256 * 4, 0);
  d.pixels = {
      3,    7,           // bottom row: 7 7 7
      0,    3, 1, 2, 3, 0,  // literal 1 2 3 and its padding byte; 2 past the edge dropped
      0,    0,           // end of line
      0,    2, 1, 1,     // jump right 1 and up 1: top row, column 1
      2,    9,           // 9 9
      0,    1,           // end of bitmap
      5,    5,           // never read
  };
  Picture p = read_ok(dib_bytes(d, true));
  ASSERT_EQ(p.bits, 8);
  EXPECT_EQ(std::vector<uint8_t>(p.row(2), p.row(2) + 5), (std::vector<uint8_t>{7, 7, 7, 1, 2}));
  EXPECT_EQ(std::vector<uint8_t>(p.row(1), p.row(1) + 5), (std::vector<uint8_t>{0, 0, 0, 0, 0}));
  EXPECT_EQ(std::vector<uint8_t>(p.row(0), p.row(0) + 5), (std::vector<uint8_t>{0, 9, 9, 0, 0}));
}

TEST(Bmp, Rle4AlternatesNibbles) {
  Dib d;
  d.width = 6;
  d.height = 1;
  d.bits = 4;
  d.compression = 2;
  d.palette.assign(16 * 4, 0);
  d.pixels = {3, 0x12, 0, 3, 0xAB, 0xC0, 0, 1};
  Picture p = read_ok(dib_bytes(d, false));
  ASSERT_EQ(p.bits, 4);
  EXPECT_EQ(p.row(0)[0], 0x12);
  EXPECT_EQ(p.row(0)[1], 0x1A);
  EXPECT_EQ(p.row(0)[2], 0xBC);
}

TEST(Bmp, BrokenFilesAreRefusedWithAReason) {
  Dib good;
  good.width = 2;
  good.height = 2;
  good.pixels.assign(16, 0);
  const std::vector<uint8_t> bytes = dib_bytes(good, true);
  ASSERT_TRUE(read_picture(bytes).ok);

  auto refused_because = [](const std::vector<uint8_t>& b, const std::string& word) {
    ReadResult r = read_picture(b);
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.reason.find(word), std::string::npos) << r.reason;
  };
  refused_because({}, "short");
  refused_because({'B', 'M', 0}, "short");
  for (size_t cut : {20u, 40u, 60u, 67u}) refused_because({bytes.begin(), bytes.begin() + cut}, "short");

  // Each a change to the good bitmap and a word of the reason it gives.
  const std::vector<std::pair<void (*)(Dib&), std::string>> changes = {
      {[](Dib& d) { d.width = 0; }, "no pixels"},
      {[](Dib& d) { d.height = 0; }, "no pixels"},
      {[](Dib& d) { d.width = d.height = 100000; }, "too large"},
      {[](Dib& d) { d.height = INT32_MIN; }, "too large"},
      {[](Dib& d) { d.bits = 7; }, "bits per pixel"},
      {[](Dib& d) { d.compression = 1; }, "compression"},  // RLE8 on 24 bits
      {[](Dib& d) { d.header_size = 20; }, "header size"},
      {[](Dib& d) { d.bits = 8, d.colours_used = 1000; }, "palette"},
  };
  for (const auto& [change, word] : changes) {
    Dib d = good;
    change(d);
    refused_because(dib_bytes(d, true), word);
  }
  Dib no_masks = good;  // bit fields, but the bytes end with the header
  no_masks.compression = 3;
  no_masks.bits = 32;
  no_masks.pixels.clear();
  refused_because(dib_bytes(no_masks, false), "masks");

  std::vector<uint8_t> far = bytes;
  put_le32(far, 0);
  far[10] = 0xFF, far[11] = 0xFF, far[12] = 0xFF, far[13] = 0x7F;  // pixel offset past the end
  refused_because(far, "offset");

  Dib rle;
  rle.bits = 8;
  rle.compression = 1;
  rle.width = 4;
  rle.palette.assign(1024, 0);
  rle.pixels = {0, 4, 1, 2};  // a literal of four with two bytes
  refused_because(dib_bytes(rle, true), "cut short");
}

}  // namespace
}  // namespace vesk::pictures

// PNG files: round trips of every picture format, hand-made files of each
// colour type and depth, streams from another compressor (row filters of
// every kind, interlacing), and broken files refused with a reason.
#include <gtest/gtest.h>

#include "pictures/byte_order.h"
#include "pictures/checksums.h"
#include "pictures/picture_files.h"
#include "pictures/zlib_stream.h"

namespace vesk::pictures {
namespace {

// A zlib stream of stored blocks: made without our compressor.
std::vector<uint8_t> stored_zlib(const std::vector<uint8_t>& raw) {
  // 0x78 0x01 is a zlib header asking for deflate with a 32 KB window, and 0x7801 = 30721 = 31 ×
  // 991, as the header check requires.
  std::vector<uint8_t> z = {0x78, 0x01};
  size_t at = 0;
  // A do-while, so that empty input still yields one final, empty stored block.
  do {
    const size_t n = std::min<size_t>(raw.size() - at, 65535);
    // Each stored block starts byte-aligned, so its header fits in one byte: bit 0 marks the last
    // block and the type bits stay 0.
    z.push_back(at + n == raw.size() ? 1 : 0);
    put_le16(z, static_cast<uint32_t>(n));
    // LEN, then its ones' complement: 4 bytes give 0x0004 and 0xFFFB.
    put_le16(z, static_cast<uint32_t>(n ^ 0xFFFF));
    z.insert(z.end(), raw.begin() + at, raw.begin() + at + n);
    at += n;
  } while (at < raw.size());
  // The Adler-32 of the uncompressed bytes, most significant byte first.
  put_be32(z, adler32(raw));
  return z;
}

// The length counts the data only and is written big-endian, followed by type and data; the CRC-32
// covers type and data but not the length.
void chunk(std::vector<uint8_t>& out, const std::string& type, const std::vector<uint8_t>& data) {
  put_be32(out, static_cast<uint32_t>(data.size()));
  std::vector<uint8_t> body(type.begin(), type.end());
  body.insert(body.end(), data.begin(), data.end());
  out.insert(out.end(), body.begin(), body.end());
  put_be32(out, crc32(body));
}

std::vector<uint8_t> png_file(uint32_t width, uint32_t height, uint8_t depth, uint8_t colour_type,
                              const std::vector<uint8_t>& zlib, const std::vector<uint8_t>& palette = {},
                              uint8_t interlace = 0) {
  std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<uint8_t> header;
  put_be32(header, width);
  put_be32(header, height);
  header.insert(header.end(), {depth, colour_type, 0, 0, interlace});
  chunk(out, "IHDR", header);
  chunk(out, "tEXt", {'a', 0, 'b'});  // a side chunk to skip
  if (!palette.empty()) chunk(out, "PLTE", palette);
  // Every file gets a tRNS chunk whatever its colour type, so each read here must get past it.
  chunk(out, "tRNS", {0, 0});
  chunk(out, "IDAT", zlib);
  chunk(out, "IEND", {});
  return out;
}

// A failure is reported with its reason, but the picture is still returned so the calling test
// goes on.
Picture read_ok(const std::vector<uint8_t>& bytes) {
  ReadResult r = read_picture(bytes);
  EXPECT_TRUE(r.ok) << r.reason;
  return r.picture;
}

// Palette formats come back in their own depth and all others as 24 bits, so the test compares
// colours rather than bytes.
TEST(Png, EveryFormatComesBack) {
  for (int bits : k_formats) {
    Picture p = Picture::blank(37, 11, bits);
    if (bits <= 8) p.palette = palette_for(bits);
    for (int32_t y = 0; y < p.height; ++y)
      for (size_t i = 0; i < p.stride; ++i) p.row(y)[i] = static_cast<uint8_t>(y * 17 + i * i);
    Picture back = read_ok(write_png(p));
    ASSERT_EQ(back.bits, bits <= 8 ? bits : 24);
    for (int32_t y = 0; y < p.height; ++y)
      for (int32_t x = 0; x < p.width; ++x)
        ASSERT_EQ(back.colour_at(x, y), p.colour_at(x, y)) << bits << " bits at " << x << "," << y;
  }
}

TEST(Png, ScreenshotLikePictureCompressesWell) {
  Picture p = Picture::blank(640, 480, 32);
  for (int32_t y = 0; y < p.height; ++y)
    for (int32_t x = 0; x < p.width; ++x) {
      uint8_t* q = p.row(y) + 4 * x;
      // Dark dots in every other 12-row band, a grey ramp across the top 24 rows and light grey
      // elsewhere give long repeats, as on a screen.
      const bool text = (y / 12) % 2 && (x * 7 + y * 3) % 11 < 3;
      q[0] = q[1] = q[2] = text ? 0x10 : y < 24 ? static_cast<uint8_t>(x / 3) : 0xF0;
    }
  std::vector<uint8_t> png = write_png(p);
  // The pixel data alone is 640 × 480 × 4 = 1,228,800 bytes, so the PNG must stay under about
  // 24,600 bytes.
  EXPECT_LT(png.size() * 50, write_bmp(p).size());
  // The picture is read back at 24 bits and widened to 32 again, and the whole buffer must equal
  // the original.
  EXPECT_EQ(convert(read_ok(png), 32).pixels, p.pixels);
}

TEST(Png, EachColourTypeAndDepth) {
  // Grey, 1 to 16 bits: one row of the lightest and darkest samples.
  struct Grey {
    uint8_t depth;
    std::vector<uint8_t> row;
    Colour light;
  };
  // Depth 1 holds bit 1 then bit 0, and depths 2 and 4 hold the top sample then 0. At 8 bits the
  // row is 0x80 then 0, and at 16 bits 0x807F then 0, which reads back as 0x80.
  for (const Grey& g : {Grey{1, {0x80}, 0xFFFFFF}, Grey{2, {0xC0}, 0xFFFFFF}, Grey{4, {0xF0}, 0xFFFFFF},
                        Grey{8, {0x80, 0x00}, 0x808080}, Grey{16, {0x80, 0x7F, 0, 0}, 0x808080}}) {
    // Each raw row begins with its filter type, here 0.
    std::vector<uint8_t> raw = {0};
    raw.insert(raw.end(), g.row.begin(), g.row.end());
    Picture p = read_ok(png_file(2, 1, g.depth, 0, stored_zlib(raw)));
    EXPECT_EQ(p.colour_at(0, 0), g.light) << int(g.depth);
    EXPECT_EQ(p.colour_at(1, 0), 0u) << int(g.depth);
  }
  // Four RGB entries: red, green, blue and a dark grey. As colours the first three read 0x0000FF,
  // 0x00FF00 and 0xFF0000, with red in the low byte.
  const std::vector<uint8_t> palette = {255, 0, 0, 0, 255, 0, 0, 0, 255, 9, 9, 9};
  for (uint8_t depth : {1, 2, 4, 8}) {
    // Indexes 1 and 2 (or 1 and 0 for one bit), the first in the highest bits.
    const uint8_t packed = depth == 8 ? 1 : static_cast<uint8_t>(1 << (8 - depth) | (depth == 1 ? 0 : 2 << (8 - 2 * depth)));
    std::vector<uint8_t> raw = {0, packed};
    if (depth == 8) raw.push_back(2);
    Picture p = read_ok(png_file(2, 1, depth, 3, stored_zlib(raw), palette));
    EXPECT_EQ(p.colour_at(0, 0), 0x00FF00u) << int(depth);
    EXPECT_EQ(p.colour_at(1, 0), depth == 1 ? 0x0000FFu : 0xFF0000u) << int(depth);
  }
  // Colour with and without alpha, 8 and 16 bits, and grey with alpha.
  Picture rgb = read_ok(png_file(1, 1, 8, 2, stored_zlib({0, 1, 2, 3})));
  // Samples 1, 2 and 3 are red, green and blue, so red ends up in the low byte.
  EXPECT_EQ(rgb.colour_at(0, 0), 0x030201u);
  // Each 16-bit sample keeps its high byte, so 0x0109 reads as 1.
  Picture rgb16 = read_ok(png_file(1, 1, 16, 2, stored_zlib({0, 1, 9, 2, 9, 3, 9})));
  EXPECT_EQ(rgb16.colour_at(0, 0), 0x030201u);
  Picture rgba = read_ok(png_file(1, 1, 8, 6, stored_zlib({0, 1, 2, 3, 0})));
  EXPECT_EQ(rgba.colour_at(0, 0), 0x030201u);
  Picture rgba16 = read_ok(png_file(1, 1, 16, 6, stored_zlib({0, 1, 0, 2, 0, 3, 0, 4, 0})));
  EXPECT_EQ(rgba16.colour_at(0, 0), 0x030201u);
  // Grey 7 with alpha 0 still reads as 0x070707, so alpha is dropped rather than applied.
  Picture grey_alpha = read_ok(png_file(1, 1, 8, 4, stored_zlib({0, 7, 0})));
  EXPECT_EQ(grey_alpha.colour_at(0, 0), 0x070707u);
}

// 32 x 8 grey samples, mostly 0 and 255, from a linear congruential generator.
std::vector<uint8_t> skewed_samples() {
  std::vector<uint8_t> out;
  uint32_t x = 7;
  for (int i = 0; i < 32 * 8; ++i) {
    x = (x * 1103515245u + 12345u) & 0x7FFFFFFF;
    // r is uniform in 0..15. Nine values give 0, four give 255, two give 128 and the last gives a
    // byte of x, so runs and repeats are common.
    const uint32_t r = (x >> 16) % 16;
    out.push_back(static_cast<uint8_t>(r < 9 ? 0 : r < 13 ? 255 : r < 15 ? 128 : (x >> 8) & 0xFF));
  }
  return out;
}

TEST(Png, EveryRowFilterInADynamicStreamFromAnotherCompressor) {
  // Rows filtered with types 0, 1, 2, 3, 4, 0, 1, 2.
  const std::vector<uint8_t> idat = {
      0x78, 0xDA, 0x2D, 0x4E, 0xA1, 0x11, 0x02, 0x41, 0x0C, 0xDC, 0x3C, 0x68, 0x04, 0x86, 0xA1, 0x82, 0x37, 0xD4,
      0xC0, 0xBC, 0x47, 0x21, 0x10, 0x88, 0xA7, 0x01, 0x66, 0xD0, 0xB8, 0xE4, 0x2A, 0x60, 0x86, 0x12, 0x40, 0x60,
      0xB0, 0xF8, 0xAB, 0x04, 0x43, 0x05, 0x54, 0xB0, 0x24, 0x39, 0xEE, 0x2E, 0x97, 0xC9, 0x26, 0x9B, 0x5D, 0xD0,
      0x10, 0xC7, 0xE2, 0xC5, 0x65, 0x06, 0x12, 0xF6, 0x6C, 0x02, 0x0A, 0xDA, 0x88, 0x96, 0xF8, 0xBD, 0xFC, 0x5E,
      0x54, 0xCC, 0xD0, 0x28, 0x1D, 0x24, 0x26, 0x63, 0x16, 0xAA, 0x0E, 0x3B, 0x63, 0xE6, 0x34, 0x8B, 0x1D, 0xAA,
      0xC0, 0x84, 0x26, 0xB5, 0xC0, 0xC9, 0x94, 0xF7, 0xB6, 0x38, 0xBC, 0x5B, 0xC8, 0x50, 0x59, 0x88, 0xE1, 0x79,
      0x3C, 0xCC, 0xEB, 0x34, 0xB6, 0x42, 0xC6, 0x3B, 0xE4, 0xB5, 0xB9, 0xF9, 0x22, 0xAC, 0x30, 0xAE, 0x3D, 0x85,
      0x70, 0xAA, 0xF3, 0x13, 0x0A, 0xCD, 0xA9, 0x1B, 0x64, 0x18, 0xA4, 0xF5, 0xCB, 0xD4, 0x20, 0x52, 0xCD, 0x95,
      0x50, 0xC2, 0x5D, 0x32, 0x4C, 0x25, 0xC3, 0x8B, 0xFD, 0x83, 0xD7, 0x0E, 0xAD, 0xAF, 0x3C, 0x03, 0xA3, 0x05,
      0x5B, 0xFE, 0x10, 0xD1, 0x43, 0x4E, 0x3F, 0xEB, 0xB4, 0x4F, 0x71};
  // The first block's type bits, bits 1 and 2 of the byte after the zlib header, must read 2
  // (dynamic codes), or the stream would not test what the name says.
  ASSERT_EQ((idat[2] >> 1) & 3, 2);
  Picture p = read_ok(png_file(32, 8, 8, 0, idat));
  ASSERT_EQ(p.bits, 8);
  const std::vector<uint8_t> expected = skewed_samples();
  for (int32_t y = 0; y < 8; ++y)
    EXPECT_EQ(std::vector<uint8_t>(p.row(y), p.row(y) + 32),
              std::vector<uint8_t>(expected.begin() + 32 * y, expected.begin() + 32 * (y + 1)))
        << "row " << y;
}

TEST(Png, InterlacedPicture) {
  // 9 x 9 grey, sample x * 16 + y, in seven passes.
  const std::vector<uint8_t> idat = {
      0x78, 0xDA, 0x63, 0x60, 0x68, 0x60, 0xE0, 0xE8, 0x60, 0x70, 0x60, 0xF0, 0x60, 0x60, 0x71, 0x69, 0x61, 0x50,
      0x48, 0x60, 0x50, 0x49, 0x61, 0xD0, 0xC8, 0x60, 0x60, 0x52, 0x72, 0x4A, 0x6A, 0x62, 0x60, 0x53, 0x73, 0x4B,
      0x6B, 0x63, 0x10, 0x30, 0x08, 0x28, 0x60, 0x10, 0x32, 0x0A, 0x2A, 0x62, 0x10, 0x31, 0x09, 0x29, 0x61, 0x10,
      0x33, 0x0B, 0x2B, 0x63, 0x90, 0xB0, 0x88, 0xA8, 0x60, 0x60, 0x14, 0x54, 0x34, 0x74, 0x0C, 0x4C, 0x2C, 0x6C,
      0x64, 0x60, 0x16, 0x56, 0x36, 0x76, 0x0E, 0x4E, 0x2E, 0x6E, 0x66, 0x60, 0x15, 0x55, 0x35, 0x75, 0x0D, 0x4D,
      0x2D, 0x6D, 0x65, 0x60, 0x17, 0x57, 0x37, 0x77, 0x0F, 0x4F, 0x2F, 0x6F, 0x07, 0x00, 0xD7, 0xA5, 0x15, 0x85};
  // Interlace flag 1; samples reach at most 8 × 16 + 8 = 136, so each fits in a byte.
  Picture p = read_ok(png_file(9, 9, 8, 0, idat, {}, 1));
  for (int32_t y = 0; y < 9; ++y)
    for (int32_t x = 0; x < 9; ++x) ASSERT_EQ(p.row(y)[x], x * 16 + y) << x << "," << y;
}

TEST(Png, BrokenFilesAreRefusedWithAReason) {
  const std::vector<uint8_t> one_pixel = stored_zlib({0, 1, 2, 3});
  // The unchanged file must read, so each refusal below comes from the one field that was changed.
  ASSERT_TRUE(read_picture(png_file(1, 1, 8, 2, one_pixel)).ok);
  auto refused_because = [](const std::vector<uint8_t>& bytes, const std::string& word) {
    ReadResult r = read_picture(bytes);
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.reason.find(word), std::string::npos) << r.reason;
  };
  refused_because(png_file(0, 1, 8, 2, one_pixel), "no pixels");
  refused_because(png_file(1, 0x7FFFFFFF, 8, 2, one_pixel), "too large");
  refused_because(png_file(1, 1, 3, 2, one_pixel), "bit depth");
  refused_because(png_file(1, 1, 16, 3, one_pixel), "bit depth");
  refused_because(png_file(1, 1, 8, 5, one_pixel), "colour type");
  refused_because(png_file(1, 1, 8, 3, stored_zlib({0, 0})), "palette is missing");
  // Two rows are claimed, but the stream holds only one: a filter byte and three samples.
  refused_because(png_file(1, 2, 8, 2, one_pixel), "cut short");
  refused_because(png_file(1, 1, 8, 2, stored_zlib({5, 1, 2, 3})), "filter");
  // A thousand rows claimed from a few bytes: refused before inflating.
  refused_because(png_file(1000, 1000, 8, 2, one_pixel), "cut short");

  std::vector<uint8_t> bad_crc = png_file(1, 1, 8, 2, one_pixel);
  // The offset skips 8 bytes of signature, 8 of IHDR length and type and 13 of data, so this flips
  // the low bit of the chunk's first CRC byte.
  bad_crc[8 + 8 + 13] ^= 1;
  refused_because(bad_crc, "check value of chunk IHDR");
  std::vector<uint8_t> no_end = png_file(1, 1, 8, 2, one_pixel);
  // The last 12 bytes are IEND: its length, type, no data and its CRC.
  refused_because({no_end.begin(), no_end.end() - 12}, "end chunk");
  std::vector<uint8_t> long_chunk = no_end;
  // IHDR's length goes from 13 to 255 in a 101-byte file, so the chunk claims bytes past the end
  // before its CRC can be read.
  long_chunk[8 + 3] = 0xFF;  // the header's length
  refused_because(long_chunk, "past the end");
  std::vector<uint8_t> unknown = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  chunk(unknown, "ABCD", {});
  refused_because(unknown, "first chunk");
}

}  // namespace
}  // namespace vesk::pictures

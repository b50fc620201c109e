// JPEG writing: the markers and their fields, the quantisation tables by
// quality, the Huffman tables, and an entropy-coded stream that decodes to
// the expected number of blocks and DC values.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>

#include "pictures/jpeg_tables.h"
#include "pictures/picture_files.h"

namespace vesk::pictures {
namespace {

struct Segment {
  uint8_t marker;
  std::vector<uint8_t> body;
};

// The marker segments up to the start of scan, and the entropy-coded data after it.
std::vector<Segment> segments_of(const std::vector<uint8_t>& jpeg, std::vector<uint8_t>& scan) {
  std::vector<Segment> out;
  size_t at = 2;
  EXPECT_EQ(jpeg[0], 0xFF);
  EXPECT_EQ(jpeg[1], 0xD8);
  while (at + 4 <= jpeg.size()) {
    EXPECT_EQ(jpeg[at], 0xFF);
    const size_t length = jpeg[at + 2] << 8 | jpeg[at + 3];
    out.push_back({jpeg[at + 1], {jpeg.begin() + at + 4, jpeg.begin() + at + 2 + length}});
    at += 2 + length;
    if (out.back().marker == 0xDA) break;
  }
  EXPECT_EQ(jpeg[jpeg.size() - 2], 0xFF);
  EXPECT_EQ(jpeg[jpeg.size() - 1], 0xD9);
  scan.assign(jpeg.begin() + at, jpeg.end() - 2);
  return out;
}

Picture flat(int32_t width, int32_t height, uint8_t grey) {
  Picture p = Picture::blank(width, height, 24);
  for (uint8_t& b : p.pixels) b = grey;
  return p;
}

// A quantisation table of the file (its zigzag order undone).
std::vector<int> table_of(const Segment& dqt) {
  std::vector<int> table(64);
  for (int k = 0; k < 64; ++k) table[jpeg::k_zigzag[k]] = dqt.body[1 + k];
  return table;
}

TEST(Jpeg, MarkersAndFrameFields) {
  std::vector<uint8_t> scan;
  std::vector<Segment> s = segments_of(write_jpeg(flat(300, 17, 9), k_default_jpeg_quality), scan);
  std::vector<uint8_t> markers;
  for (const Segment& x : s) markers.push_back(x.marker);
  EXPECT_EQ(markers, (std::vector<uint8_t>{0xE0, 0xDB, 0xDB, 0xC0, 0xC4, 0xC4, 0xC4, 0xC4, 0xDA}));
  EXPECT_EQ(std::string(s[0].body.begin(), s[0].body.begin() + 5), std::string("JFIF\0", 5));
  const std::vector<uint8_t>& frame = s[3].body;
  EXPECT_EQ(frame[0], 8);
  EXPECT_EQ(frame[1] << 8 | frame[2], 17);   // height
  EXPECT_EQ(frame[3] << 8 | frame[4], 300);  // width
  EXPECT_EQ(frame[5], 3);
  EXPECT_EQ(frame[7], 0x22);  // colour sampled per 2 x 2 pixels below quality 90
  segments_of(write_jpeg(flat(8, 8, 9), 90), scan);
  EXPECT_EQ(segments_of(write_jpeg(flat(8, 8, 9), 90), scan)[3].body[7], 0x11);
  for (uint8_t b : scan) EXPECT_NE(b, 0xFF);  // a flat picture: no stuffing needed
  EXPECT_TRUE(write_jpeg(Picture{}, 50).empty());
  EXPECT_TRUE(write_jpeg(flat(70000, 1, 0), 50).empty());
}

TEST(Jpeg, QuantisationTablesByQuality) {
  const std::vector<int> luminance = {
      16, 11, 10, 16, 24,  40,  51,  61,  12, 12, 14, 19, 26,  58,  60,  55,  14, 13, 16, 24, 40,  57,
      69, 56, 14, 17, 22,  29,  51,  87,  80, 62, 18, 22, 37,  56,  68,  109, 103, 77, 24, 35, 55, 64,
      81, 104, 113, 92, 49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99};
  std::vector<uint8_t> scan;
  std::vector<Segment> q50 = segments_of(write_jpeg(flat(8, 8, 0), 50), scan);
  EXPECT_EQ(q50[1].body[0], 0);  // table 0, 8-bit entries
  EXPECT_EQ(table_of(q50[1]), luminance);
  EXPECT_EQ(table_of(q50[2])[0], 17);
  EXPECT_EQ(table_of(q50[2])[63], 99);
  for (auto [quality, entry] : std::map<int, int>{{1, 255}, {-5, 255}, {100, 1}, {250, 1}}) {
    std::vector<Segment> s = segments_of(write_jpeg(flat(8, 8, 0), quality), scan);
    for (int v : table_of(s[1])) ASSERT_EQ(v, entry) << "quality " << quality;
  }
  // Quality 75: half the example values, rounded.
  EXPECT_EQ(table_of(segments_of(write_jpeg(flat(8, 8, 0), 75), scan)[1])[0], 8);
  EXPECT_EQ(table_of(segments_of(write_jpeg(flat(8, 8, 0), 75), scan)[1])[2], 5);
}

TEST(Jpeg, HuffmanTablesHoldEveryRunAndSize) {
  std::set<int> expected = {0x00, 0xF0};
  for (int run = 0; run < 16; ++run)
    for (int size = 1; size <= 10; ++size) expected.insert(run << 4 | size);
  for (const uint8_t* values : {jpeg::k_ac_luminance_values, jpeg::k_ac_chrominance_values})
    EXPECT_EQ(std::set<int>(values, values + 162), expected);
  for (const uint8_t* counts : {jpeg::k_ac_luminance_counts, jpeg::k_ac_chrominance_counts,
                                jpeg::k_dc_luminance_counts, jpeg::k_dc_chrominance_counts}) {
    int total = 0, left = 1;
    for (int len = 0; len < 16; ++len) {
      total += counts[len];
      left = 2 * left - counts[len];
      EXPECT_GT(left, 0);  // no code of all one bits
    }
    EXPECT_TRUE(total == 162 || total == 12);
  }
}

// Reads the entropy-coded data as a decoder would, with the tables of
// the file: the DC value of every block, in file order.
class ScanReader {
 public:
  ScanReader(const std::vector<uint8_t>& scan, const std::vector<Segment>& segments) : m_scan(scan) {
    for (const Segment& s : segments) {
      if (s.marker != 0xC4) continue;
      std::map<std::pair<int, int>, int>& table = m_tables[s.body[0]];
      int code = 0, k = 17;
      for (int len = 1; len <= 16; ++len, code <<= 1)
        for (int i = 0; i < s.body[len]; ++i) table[{len, code++}] = s.body[k++];
    }
  }
  int bit() {
    if (m_at >= m_scan.size()) return m_overrun = true, 1;
    const int b = m_scan[m_at] >> (7 - m_bit) & 1;
    if (++m_bit == 8) {
      m_bit = 0;
      m_at += m_scan[m_at] == 0xFF ? 2 : 1;  // skip the stuffed zero
    }
    return b;
  }
  int symbol(int table) {
    int code = 0;
    for (int len = 1; len <= 16; ++len) {
      code = code << 1 | bit();
      auto it = m_tables[table].find({len, code});
      if (it != m_tables[table].end()) return it->second;
    }
    ADD_FAILURE() << "no code";
    return 0;
  }
  int value(int size) {
    int v = 0;
    for (int i = 0; i < size; ++i) v = v << 1 | bit();
    return size && v < (1 << (size - 1)) ? v - (1 << size) + 1 : v;
  }
  // One block: its DC difference; the AC values are read past.
  int block(int table) {
    const int dc = value(symbol(table));
    for (int k = 1; k < 64;) {
      const int s = symbol(0x10 | table);
      if (s == 0) break;
      value(s & 15);
      k += (s >> 4) + 1;
    }
    return dc;
  }
  // Whether only the one-bit padding of the last byte (and its stuffed
  // zero) is left.
  bool at_end() const {
    if (m_overrun) return false;
    if (m_at == m_scan.size()) return true;
    const size_t left = m_scan.size() - m_at;
    const int padding = (1 << (8 - m_bit)) - 1;
    return (m_scan[m_at] & padding) == padding && (left == 1 || (left == 2 && m_scan[m_at] == 0xFF));
  }

 private:
  const std::vector<uint8_t>& m_scan;
  std::map<int, std::map<std::pair<int, int>, int>> m_tables;
  size_t m_at = 0;
  int m_bit = 0;
  bool m_overrun = false;
};

TEST(Jpeg, ScanDecodesToTheBlocksOfThePicture) {
  for (int quality : {50, 95}) {
    // 40 x 20 grey 200: units of 16 x 16 (four Y blocks) below 90, 8 x 8 from 90 on.
    const bool subsampled = quality < 90;
    std::vector<uint8_t> scan;
    std::vector<Segment> s = segments_of(write_jpeg(flat(40, 20, 200), quality), scan);
    ScanReader reader(scan, s);
    const int units = subsampled ? 3 * 2 : 5 * 3, y_blocks = subsampled ? 4 : 1;
    const int q0 = table_of(s[1])[0];
    int dc[3] = {0, 0, 0};
    for (int u = 0; u < units; ++u) {
      for (int b = 0; b < y_blocks; ++b) {
        dc[0] += reader.block(0);
        ASSERT_EQ(dc[0], static_cast<int>(std::lround(8.0 * (200 - 128) / q0))) << "unit " << u;
      }
      for (int c = 1; c < 3; ++c) {
        dc[c] += reader.block(1);
        ASSERT_EQ(dc[c], 0);
      }
    }
    EXPECT_TRUE(reader.at_end()) << quality;
  }
}

TEST(Jpeg, BusyPictureStuffsItsFFBytes) {
  Picture p = Picture::blank(64, 64, 24);
  uint32_t x = 5;
  for (uint8_t& b : p.pixels) b = static_cast<uint8_t>((x = x * 1664525u + 1013904223u) >> 24);
  std::vector<uint8_t> scan;
  std::vector<Segment> s = segments_of(write_jpeg(p, 100), scan);
  for (size_t i = 0; i + 1 < scan.size(); ++i)
    if (scan[i] == 0xFF) {
      ASSERT_EQ(scan[i + 1], 0) << i;
    }
  ScanReader reader(scan, s);
  for (int block = 0; block < 64 * 3; ++block) reader.block(block % 3 ? 1 : 0);
  EXPECT_TRUE(reader.at_end());
}

}  // namespace
}  // namespace vesk::pictures

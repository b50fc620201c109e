// The fast search against the plain loop on many random pictures: few
// colours and their near neighbours, so that hits and near misses are
// common, with copies of the template planted on purpose. Each row is a
// block of its own of exactly its pixels' bytes, so that a read past a
// row's end shows under the address sanitizer.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "pictures/scan.h"
#include "scan_test_support.h"

namespace vesk::pictures {
namespace {

class RandomRows {
 public:
  RandomRows(int32_t width, int32_t height, int bpp) : m_width(width), m_bpp(bpp) {
    m_rows.assign(static_cast<size_t>(height), std::vector<uint8_t>(static_cast<size_t>(width) * bpp));
  }
  uint8_t* pixel(int32_t x, int32_t y) { return m_rows[y].data() + static_cast<size_t>(x) * m_bpp; }
  PixelRows rows() const {
    PixelRows rows;
    rows.width = m_width;
    rows.height = static_cast<int32_t>(m_rows.size());
    rows.bytes_per_pixel = m_bpp;
    for (const auto& row : m_rows) rows.rows.push_back(row.data());
    return rows;
  }

 private:
  int32_t m_width;
  int m_bpp;
  std::vector<std::vector<uint8_t>> m_rows;
};

class Generator {
 public:
  explicit Generator(uint32_t seed) : m_random(seed) {}
  int number(int low, int high) { return std::uniform_int_distribution<int>(low, high)(m_random); }

  // A few colours and colours a step or two away from them.
  void choose_colours(int bpp) {
    m_colours.clear();
    const int base = number(1, 4);
    for (int i = 0; i < base; ++i) {
      std::array<uint8_t, 4> colour{};
      for (int byte = 0; byte < bpp; ++byte) colour[byte] = static_cast<uint8_t>(number(0, 3) == 0 ? 255 * number(0, 1) : number(0, 255));
      m_colours.push_back(colour);
      for (int near = number(0, 2); near > 0; --near) {
        std::array<uint8_t, 4> other = colour;
        const int byte = number(0, bpp - 1);
        other[byte] = static_cast<uint8_t>(std::clamp(other[byte] + number(-3, 3), 0, 255));
        m_colours.push_back(other);
      }
    }
  }
  // Paints a pixel with one of the colours; the bits that are not part of
  // the colour get noise.
  void paint(uint8_t* pixel, int bpp) {
    const auto& colour = m_colours[static_cast<size_t>(number(0, static_cast<int>(m_colours.size()) - 1))];
    for (int byte = 0; byte < bpp; ++byte) pixel[byte] = colour[byte];
    if (bpp == 4) pixel[3] = static_cast<uint8_t>(number(0, 255));
    if (bpp == 2) pixel[1] = static_cast<uint8_t>((pixel[1] & 0x7F) | number(0, 1) << 7);
  }
  void fill(RandomRows& rows, int32_t width, int32_t height, int bpp) {
    for (int32_t y = 0; y < height; ++y) {
      for (int32_t x = 0; x < width; ++x) paint(rows.pixel(x, y), bpp);
    }
  }
  uint32_t tolerance() {
    switch (number(0, 4)) {
      case 0: return 0;
      case 1: return 0x010101u * static_cast<uint32_t>(number(1, 3));
      case 2: return static_cast<uint32_t>(number(0, 0xFFFFFF));
      case 3: return 0xFF0000;
      default: return static_cast<uint32_t>(number(0, 4) << 16 | number(0, 4) << 8 | number(0, 4));
    }
  }

 private:
  std::mt19937 m_random;
  std::vector<std::array<uint8_t, 4>> m_colours;
};

TEST(ScanRandomTest, TheFastSearchFindsWhatThePlainLoopFinds) {
  Generator random(20261213);
  const int bpps[] = {4, 3, 2, 1};
  int hits_seen = 0;
  for (int round = 0; round < 4000; ++round) {
    const int bpp = bpps[round % 4];
    random.choose_colours(bpp);
    const int32_t width = random.number(1, round % 5 == 0 ? 150 : 40);
    const int32_t height = random.number(1, 12);
    const int32_t templ_width = random.number(1, std::min(width, 9));
    const int32_t templ_height = random.number(1, std::min(height, 4));
    RandomRows area(width, height, bpp);
    RandomRows templ(templ_width, templ_height, bpp);
    random.fill(area, width, height, bpp);
    random.fill(templ, templ_width, templ_height, bpp);
    for (int copies = random.number(0, 6); copies > 0; --copies) {
      const int32_t left = random.number(0, width - templ_width);
      const int32_t top = random.number(0, height - templ_height);
      for (int32_t y = 0; y < templ_height; ++y) {
        for (int32_t x = 0; x < templ_width; ++x) {
          std::copy_n(templ.pixel(x, y), bpp, area.pixel(left + x, top + y));
        }
      }
    }
    ScanRequest request;
    request.transparency = random.number(0, 4);
    request.tolerance = random.tolerance();
    const int64_t stops[] = {-1, 0, 1, 2, 5};
    request.stop_after = stops[random.number(0, 4)];
    request.fast = false;
    const ScanResult plain = ScanForTemplate(area.rows(), templ.rows(), request);
    request.fast = true;
    const ScanResult fast = ScanForTemplate(area.rows(), templ.rows(), request);
    ASSERT_EQ(plain.status, fast.status) << "round " << round;
    ASSERT_EQ(testing::listed(plain), testing::listed(fast))
        << "round " << round << ", " << bpp << " bytes, transparency " << request.transparency << ", tolerance "
        << request.tolerance;
    hits_seen += static_cast<int>(plain.hits.size());
  }
  // The pictures are made so that hits are common; without them the
  // comparison would show little.
  EXPECT_GT(hits_seen, 8000);
}

}  // namespace
}  // namespace vesk::pictures

// The template search, each case run with the plain and the fast search.
#include "pictures/scan.h"

#include <gtest/gtest.h>

#include "scan_test_support.h"

namespace vesk::pictures {
namespace {

using testing::drawn;
using testing::listed;
using testing::put;

class ScanTest : public ::testing::TestWithParam<bool> {
 protected:
  ScanResult find(const Picture& area, const Picture& templ, ScanRequest request = {}) {
    request.fast = GetParam();
    return ScanForTemplate(rows_of(area), rows_of(templ), request);
  }
  std::string all(const Picture& area, const Picture& templ, ScanRequest request = {}) {
    request.stop_after = -1;
    const ScanResult result = find(area, templ, request);
    EXPECT_EQ(result.status, ScanStatus::Done);
    return listed(result);
  }
};

INSTANTIATE_TEST_SUITE_P(PlainAndFast, ScanTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "fast" : "plain"; });

TEST_P(ScanTest, HitsComeRowByRowFromTheLeft) {
  const Picture area = drawn({
      "..#r...#r.",
      "#r....#r..",
      "......#r..",
  });
  const Picture templ = drawn({"#r"});
  EXPECT_EQ(all(area, templ), "2,0 7,0 0,1 6,1 6,2");
  EXPECT_EQ(listed(find(area, templ)), "2,0");
  ScanRequest three;
  three.stop_after = 3;
  EXPECT_EQ(listed(find(area, templ, three)), "2,0 7,0 0,1");
}

TEST_P(ScanTest, HitsInARowDoNotOverlapButRowsDo) {
  // "##" in "#####": hits at 0 and 2, not at 1 or 3.
  EXPECT_EQ(all(drawn({"#####"}), drawn({"##"})), "0,0 2,0");
  // Overlapping patterns: "#.#" in "#.#.#.#" hits at 0 and 4 only.
  EXPECT_EQ(all(drawn({"#.#.#.#"}), drawn({"#.#"})), "0,0 4,0");
  // A column of four black pixels holds a 1x2 template at every row.
  EXPECT_EQ(all(drawn({".#", ".#", ".#", ".#"}), drawn({"#", "#"})), "1,0 1,1 1,2");
}

TEST_P(ScanTest, EqualSizeBiggerAndEmptyTemplates) {
  const Picture area = drawn({"r.#", "#.g"});
  EXPECT_EQ(all(area, area), "0,0");
  EXPECT_EQ(all(area, drawn({"r.#."})), "");
  EXPECT_EQ(all(area, drawn({"r", "#", "."})), "");
  EXPECT_EQ(all(area, Picture::blank(0, 0, 32)), "");
  EXPECT_EQ(all(area, Picture::blank(2, 0, 32)), "");
}

TEST_P(ScanTest, PicturesThatCannotBeComparedAreRefused) {
  EXPECT_EQ(find(drawn({"##"}, 32), drawn({"#"}, 24)).status, ScanStatus::Unusable);
  EXPECT_EQ(find(Picture::blank(8, 8, 4), Picture::blank(1, 1, 4)).status, ScanStatus::Unusable);
  PixelRows missing = rows_of(drawn({"#", "#"}));
  missing.rows.pop_back();
  ScanRequest request;
  request.fast = GetParam();
  EXPECT_EQ(ScanForTemplate(missing, rows_of(drawn({"#"})), request).status, ScanStatus::Unusable);
}

TEST_P(ScanTest, TheFourthByteIsNotCompared) {
  Picture area = drawn({"r#.r#"});
  area.row(0)[3] = 0xFF;
  area.row(0)[7] = 0x12;
  area.row(0)[15] = 0x34;
  EXPECT_EQ(all(area, drawn({"r#"})), "0,0 3,0");
}

TEST_P(ScanTest, ToleranceBoundsPerChannel) {
  Picture templ = Picture::blank(1, 1, 32);
  put(templ, 0, 0, 0x806040);  // blue 0x80, green 0x60, red 0x40
  Picture area = Picture::blank(8, 1, 32);
  const Colour colours[] = {0x806040, 0x826040, 0x7E6040, 0x836040, 0x7D6040, 0x806341, 0x806440, 0x806045};
  for (int32_t x = 0; x < 8; ++x) put(area, x, 0, colours[x]);
  ScanRequest request;
  request.tolerance = 0x020304;  // blue 2, green 3, red 4
  EXPECT_EQ(all(area, templ, request), "0,0 1,0 2,0 5,0");
  request.tolerance = 0;
  EXPECT_EQ(all(area, templ, request), "0,0");
}

TEST_P(ScanTest, ToleranceBoundsStopAtTheEndsOfTheChannel) {
  // A bound beyond 0 or 255 is clamped, never wrapped around.
  Picture templ = Picture::blank(2, 1, 32);
  put(templ, 0, 0, 0xFAFAFA);
  put(templ, 1, 0, 0x050505);
  Picture area = Picture::blank(4, 1, 32);
  put(area, 0, 0, 0xFFFFFF);
  put(area, 1, 0, 0x000000);
  put(area, 2, 0, 0xF0F0F0);
  put(area, 3, 0, 0x0F0F0F);
  ScanRequest request;
  request.tolerance = 0x0A0A0A;
  EXPECT_EQ(all(area, templ, request), "0,0 2,0");
  request.tolerance = 0xFFFFFF;
  EXPECT_EQ(all(area, templ, request), "0,0 2,0");
  request.tolerance = 0x090909;
  EXPECT_EQ(all(area, templ, request), "0,0");
  request.tolerance = 0x040404;
  EXPECT_EQ(all(area, templ, request), "");
}

TEST_P(ScanTest, TransparencyTakesTheColourOfOneCorner) {
  // Corners: top-left red, top-right green, bottom-left blue, bottom-right
  // yellow; each mode makes the pixels of its corner's colour match anything.
  const Picture templ = drawn({
      "r#g",
      "#r#",
      "b#y",
  });
  const Picture area = drawn({
      "..#g",
      ".#.#",
      ".b#y",
  });
  ScanRequest request;
  for (int mode = 0; mode <= 4; ++mode) {
    request.transparency = mode;
    EXPECT_EQ(all(area, templ, request), mode == 1 ? "1,0" : "") << "mode " << mode;
  }
  const Picture red_corner_area = drawn({"r#.", "#r#", "b#y"});
  request.transparency = 4;
  EXPECT_EQ(all(red_corner_area, templ, request), "");
  request.transparency = 2;
  EXPECT_EQ(all(drawn({"r##", "#r#", "b#y"}), templ, request), "0,0");
  request.transparency = 3;
  EXPECT_EQ(all(drawn({"r#g", "#r#", "r#y"}), templ, request), "0,0");
  request.transparency = 4;
  EXPECT_EQ(all(drawn({"r#g", "#r#", "b#."}), templ, request), "0,0");
}

TEST_P(ScanTest, ATemplateOfOnlyTheTransparentColourMatchesEverywhere) {
  ScanRequest request;
  request.transparency = 1;
  EXPECT_EQ(all(drawn({"r.#g", "bbyy"}), drawn({"..", ".."}), request), "0,0 2,0");
}

TEST_P(ScanTest, TransparencyWithTolerance) {
  // Only the corner's own colour is transparent: a template pixel within
  // the tolerance of it is compared like any other.
  Picture templ = drawn({"r#", "#r"});
  put(templ, 1, 0, 0x0000FE);
  Picture area = drawn({"..", ".."});
  put(area, 0, 1, 0x000000);
  ScanRequest request;
  request.transparency = 1;
  request.tolerance = 0x020202;
  EXPECT_EQ(all(area, templ, request), "");
  put(area, 1, 0, 0x0202FC);
  EXPECT_EQ(all(area, templ, request), "0,0");
}

TEST_P(ScanTest, TwentyFourBitRows) {
  // Width 5 at 3 bytes a pixel leaves a padding byte at each row's end.
  Picture area = drawn({"r#r#.", ".#r#r", "..#r#"}, 24);
  area.row(0)[15] = 0x11;
  EXPECT_EQ(all(area, drawn({"r#"}, 24)), "0,0 2,0 2,1 3,2");
  ScanRequest request;
  request.tolerance = 0x000000FF;  // any red
  EXPECT_EQ(all(area, drawn({"r."}, 24), request), "3,0");
}

TEST_P(ScanTest, SixteenBitPixelsCompareFifteenBitsWithoutTolerance) {
  Picture area = drawn({"r#.#r"}, 16);
  area.row(0)[1] |= 0x80;  // the unused top bit
  Picture templ = drawn({"r#"}, 16);
  EXPECT_EQ(all(area, templ), "0,0");
  // One step of the lowest blue bit is not forgiven by a tolerance.
  Picture near = drawn({"r#"}, 16);
  near.row(0)[2] = 1;
  ScanRequest request;
  request.tolerance = 0x202020;
  EXPECT_EQ(all(area, near, request), "");
  request.transparency = 2;  // the top-right colour (near black) is transparent
  EXPECT_EQ(all(area, near, request), "0,0");
}

TEST_P(ScanTest, PaletteIndexesCompareExactly) {
  const Picture area = drawn({"abcabd"}, 8);
  EXPECT_EQ(all(area, drawn({"ab"}, 8)), "0,0 3,0");
  ScanRequest request;
  request.tolerance = 0xFFFFFF;
  request.transparency = 1;
  EXPECT_EQ(all(area, drawn({"ad"}, 8), request), "");
}

TEST_P(ScanTest, AtMost4096Hits) {
  const Picture area = Picture::blank(65, 65, 32);
  const Picture templ = Picture::blank(1, 1, 32);
  ScanRequest request;
  request.stop_after = -1;
  ScanResult result = find(area, templ, request);
  EXPECT_EQ(result.status, ScanStatus::TooManyHits);
  ASSERT_EQ(result.hits.size(), k_most_hits);
  EXPECT_EQ(listed({ScanStatus::Done, {result.hits.back()}}), "0,63");
  request.stop_after = 4096;
  EXPECT_EQ(find(area, templ, request).status, ScanStatus::Done);
  request.stop_after = 4097;
  EXPECT_EQ(find(area, templ, request).status, ScanStatus::TooManyHits);
}

}  // namespace
}  // namespace vesk::pictures

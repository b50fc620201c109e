// The rules of the screen-picture built-ins that need no window system:
// search areas against a window's and the desktop's edges, file names and
// formats, and colour kinds.
#include "builtins/gui/picture_rules.h"

#include <gtest/gtest.h>

namespace vesk::gui {
namespace {

TEST(PictureRules, AreaInAWindow) {
  // (0, 0) is the whole extent; a far corner before the near one reaches
  // the edge; the area is clipped to the window.
  EXPECT_EQ(span_in_window(0, 0, 300), (PixelSpan{0, 299}));
  EXPECT_EQ(span_in_window(5, 0, 300), (PixelSpan{5, 299}));
  EXPECT_EQ(span_in_window(5, -1, 300), (PixelSpan{5, 299}));
  EXPECT_EQ(span_in_window(10, 20, 300), (PixelSpan{10, 20}));
  EXPECT_EQ(span_in_window(-10, 500, 300), (PixelSpan{0, 299}));
  EXPECT_EQ(span_in_window(7, 7, 300), (PixelSpan{7, 7}));
  EXPECT_FALSE(span_in_window(300, 310, 300));
  EXPECT_FALSE(span_in_window(0, 0, 0));
}

TEST(PictureRules, AreaOnTheDesktop) {
  // A desktop from -100 up to before 1280.
  EXPECT_EQ(span_on_desktop(-100, 1279, -100, 1280), (PixelSpan{-100, 1279}));
  EXPECT_EQ(span_on_desktop(10, 5, -100, 1280), (PixelSpan{10, 1279}));
  EXPECT_EQ(span_on_desktop(10, 5000, -100, 1280), (PixelSpan{10, 1279}));
  EXPECT_EQ(span_on_desktop(-500, 20, -100, 1280), (PixelSpan{-100, 20}));
  EXPECT_FALSE(span_on_desktop(1280, 1300, -100, 1280));
}

TEST(PictureRules, FileNamesAndFormats) {
  EXPECT_EQ(picture_file_name(u"shot"), u"shot.bmp");
  EXPECT_EQ(picture_file_name(u"shot."), u"shot.bmp");
  EXPECT_EQ(picture_file_name(u"shot.png"), u"shot.png");
  EXPECT_EQ(picture_file_name(u"C:\\my.folder\\shot"), u"C:\\my.folder\\shot.bmp");
  EXPECT_EQ(picture_file_format(u"a.JPG"), PictureFileFormat::Jpeg);
  EXPECT_EQ(picture_file_format(u"a.Jpe"), PictureFileFormat::Jpeg);
  EXPECT_EQ(picture_file_format(u"a.jpeg"), PictureFileFormat::Jpeg);
  EXPECT_EQ(picture_file_format(u"a.PNG"), PictureFileFormat::Png);
  EXPECT_EQ(picture_file_format(u"a.jpgx"), PictureFileFormat::Bmp);
  EXPECT_EQ(picture_file_format(u"x.jpg\\a"), PictureFileFormat::Bmp);
}

TEST(PictureRules, SavedFormatAndQuality) {
  EXPECT_EQ(saved_bits(-32), 32);
  EXPECT_EQ(saved_bits(-16), 16);
  EXPECT_EQ(saved_bits(-8), 8);
  EXPECT_EQ(saved_bits(-4), 4);
  EXPECT_EQ(saved_bits(-1), 1);
  EXPECT_EQ(saved_bits(0), 24);
  EXPECT_EQ(saved_bits(32), 24);
  EXPECT_EQ(jpeg_quality(1, 75), 1);
  EXPECT_EQ(jpeg_quality(100, 75), 100);
  EXPECT_EQ(jpeg_quality(0, 75), 75);
  EXPECT_EQ(jpeg_quality(101, 75), 75);
  EXPECT_EQ(jpeg_quality(-8, 75), 75);
}

TEST(PictureRules, ColourKinds) {
  const uint32_t colour = 0x00306090;  // blue 0x30, green 0x60, red 0x90
  EXPECT_EQ(colour_of_kind(colour, k_colour_platform), 0x306090);
  EXPECT_EQ(colour_of_kind(colour, k_colour_rgb), 0x906030);
  EXPECT_EQ(colour_of_kind(colour, k_colour_red), 0x90);
  EXPECT_EQ(colour_of_kind(colour, k_colour_green), 0x60);
  EXPECT_EQ(colour_of_kind(colour, k_colour_blue), 0x30);
  EXPECT_EQ(colour_of_kind(colour, 99), 0x306090);
}

}  // namespace
}  // namespace vesk::gui

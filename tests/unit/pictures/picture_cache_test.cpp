// The run's template cache: a file is read once, and read again when it
// changed on disk or another format is wanted.
#include "pictures/picture_cache.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>

#include "pictures/picture_files.h"

namespace vesk::pictures {
namespace {

namespace fs = std::filesystem;

class PictureCacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_folder = fs::temp_directory_path() /
               ("vesk-cache-" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
    fs::create_directories(m_folder);
  }
  void TearDown() override { fs::remove_all(m_folder); }

  // Writes a [width] x 2 picture of one [colour] as a 24-bit BMP file.
  fs::path write(const std::string& name, int32_t width, Colour colour) {
    Picture picture = Picture::blank(width, 2, 24);
    for (int32_t y = 0; y < 2; ++y)
      for (int32_t x = 0; x < width; ++x) {
        uint8_t* p = picture.row(y) + x * 3;
        p[0] = static_cast<uint8_t>(colour >> 16), p[1] = static_cast<uint8_t>(colour >> 8), p[2] = static_cast<uint8_t>(colour);
      }
    std::vector<uint8_t> bytes = write_bmp(picture);
    fs::path path = m_folder / name;
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return path;
  }

  fs::path m_folder;
  PictureCache m_cache;
};

TEST_F(PictureCacheTest, ReadsOnceUntilTheFileOrTheWantedFormatChanges) {
  fs::path path = write("t.bmp", 3, 0x0000FF);
  PictureCache::Lookup first = m_cache.get(path, 32);
  ASSERT_EQ(first.status, PictureCache::Status::Loaded);
  EXPECT_EQ(first.picture->bits, 32);
  EXPECT_EQ(first.picture->colour_at(2, 1), 0x0000FFu);
  EXPECT_EQ(m_cache.get(path, 32).picture, first.picture);
  EXPECT_EQ(m_cache.loads(), 1u);

  // Another format is another read.
  PictureCache::Lookup wide = m_cache.get(path, 24);
  EXPECT_EQ(wide.picture->bits, 24);
  EXPECT_EQ(m_cache.loads(), 2u);

  // New bytes of the same size with the old time stamp are not seen: the
  // time is what tells a change.
  fs::file_time_type written = fs::last_write_time(path);
  write("t.bmp", 3, 0x00FF00);
  fs::last_write_time(path, written);
  EXPECT_EQ(m_cache.get(path, 24).picture->colour_at(0, 0), 0x0000FFu);
  EXPECT_EQ(m_cache.loads(), 2u);

  fs::last_write_time(path, written + std::chrono::seconds(2));
  EXPECT_EQ(m_cache.get(path, 24).picture->colour_at(0, 0), 0x00FF00u);
  EXPECT_EQ(m_cache.loads(), 3u);
}

TEST_F(PictureCacheTest, MissingUnreadableAndForgotten) {
  EXPECT_EQ(m_cache.get(m_folder / "none.bmp", 24).status, PictureCache::Status::Missing);
  fs::path junk = m_folder / "junk.bmp";
  std::ofstream(junk, std::ios::binary) << "not a picture";
  PictureCache::Lookup bad = m_cache.get(junk, 24);
  EXPECT_EQ(bad.status, PictureCache::Status::Unreadable);
  EXPECT_FALSE(bad.reason.empty());

  fs::path path = write("a.bmp", 2, 0);
  m_cache.get(path, 24);
  m_cache.clear();
  m_cache.get(path, 24);
  EXPECT_EQ(m_cache.loads(), 3u);
}

TEST(PictureInFormat, PaletteTemplatesLandOnTheFixedPalette) {
  // A 1-bit picture whose palette is red and blue: as 8 bits its indexes
  // must be those of the fixed palette, as a capture converted to 8 bits
  // has them.
  Picture mono = Picture::blank(2, 1, 1);
  mono.palette = {0x0000FF, 0xFF0000};
  mono.row(0)[0] = 0x40;  // pixel 0 index 0 (red), pixel 1 index 1 (blue)
  Picture wide = Picture::blank(2, 1, 24);
  wide.row(0)[2] = 0xFF;                     // red
  wide.row(0)[3] = 0xFF;                     // blue
  Picture a = picture_in_format(mono, 8), b = picture_in_format(wide, 8);
  EXPECT_EQ(a.palette, palette_for(8));
  EXPECT_EQ(a.row(0)[0], b.row(0)[0]);
  EXPECT_EQ(a.row(0)[1], b.row(0)[1]);
  EXPECT_NE(a.row(0)[0], a.row(0)[1]);
}

}  // namespace
}  // namespace vesk::pictures

// Zlib streams: streams made by another compressor (one of each block kind)
// must decompress, ours must come back unchanged and be small, and damaged
// ones must be refused.
#include <gtest/gtest.h>

#include <cstring>

#include "pictures/checksums.h"
#include "pictures/zlib_stream.h"

namespace vesk::pictures {
namespace {

// The text's bytes, without the terminating null.
std::vector<uint8_t> bytes_of(const char* text) { return {text, text + std::strlen(text)}; }

// Clears out first because the tests reuse one vector; the returned text is empty on success and
// names the problem otherwise.
std::string inflate(const std::vector<uint8_t>& in, std::vector<uint8_t>& out, size_t most = 1 << 20) {
  out.clear();
  return zlib_inflate(in, out, most);
}

// 200 letters, mostly 'a', from a linear congruential generator: little to
// match and a skewed alphabet, which another compressor codes dynamically.
std::vector<uint8_t> skewed_letters() {
  std::vector<uint8_t> out;
  uint32_t x = 1;
  for (int i = 0; i < 200; ++i) {
    x = (x * 1103515245u + 12345u) & 0x7FFFFFFF;
    // r is uniform in 0..15: 'a' for 10 values, 'b' for 3, 'c' for 2 and 'd' for 1.
    const uint32_t r = (x >> 16) % 16;
    out.push_back(r < 10 ? 'a' : r < 13 ? 'b' : r < 15 ? 'c' : 'd');
  }
  return out;
}

TEST(Zlib, ChecksumsOfKnownData) {
  const std::vector<uint8_t> text = bytes_of("123456789");
  EXPECT_EQ(crc32(text), 0xCBF43926u);
  EXPECT_EQ(adler32(text), 0x091E01DEu);
  EXPECT_EQ(crc32(skewed_letters()), 0x7CF930D5u);
  std::vector<uint8_t> long_run(100000, 0xFF);  // past the sums' reduction interval
  // The 100000-byte run is checked whole and as two halves, with the second half continuing from
  // the first half's value; both results must agree.
  EXPECT_EQ(adler32(long_run), adler32(std::span(long_run).subspan(50000), adler32(std::span(long_run).first(50000))));
}

TEST(Zlib, StreamsOfEachBlockKindFromAnotherCompressor) {
  std::vector<uint8_t> out;
  // Header 0x78 0x01, then a final stored block whose LEN 0x000D and NLEN 0xFFF2 give 13 bytes,
  // then the Adler-32.
  const std::vector<uint8_t> stored = {0x78, 0x01, 0x01, 0x0D, 0x00, 0xF2, 0xFF, 0x73, 0x74, 0x6F, 0x72, 0x65,
                                       0x64, 0x20, 0x62, 0x6C, 0x6F, 0x63, 0x6B, 0x21, 0x24, 0x5E, 0x04, 0xDE};
  EXPECT_EQ(inflate(stored, out), "");
  EXPECT_EQ(out, bytes_of("stored block!"));

  const std::vector<uint8_t> fixed = {0x78, 0xDA, 0x4B, 0x4C, 0x4A, 0x4E, 0x44, 0x42, 0xBA, 0x69,
                                      0x99, 0x15, 0xA9, 0x29, 0x00, 0x57, 0xB5, 0x07, 0xFC};
  EXPECT_EQ(inflate(fixed, out), "");
  EXPECT_EQ(out, bytes_of("abcabcabcabcabc-fixed"));

  const std::vector<uint8_t> dynamic = {
      0x78, 0xDA, 0x3D, 0x8E, 0x81, 0x15, 0x00, 0x21, 0x08, 0x42, 0x67, 0xFD, 0xE0, 0xFE, 0x33, 0x9C, 0x50,
      0x97, 0xA6, 0xF6, 0x14, 0x50, 0x8C, 0x24, 0x04, 0x9E, 0xAD, 0x30, 0x38, 0x29, 0xA6, 0x7A, 0x5E, 0x53,
      0x26, 0x85, 0xA4, 0xEB, 0x85, 0xCC, 0x14, 0x6C, 0xCB, 0x15, 0xD8, 0xAE, 0xCB, 0xD4, 0xE1, 0x07, 0x56,
      0xC2, 0xCE, 0x98, 0xF3, 0xA1, 0xB8, 0x2B, 0xDA, 0x3D, 0xFE, 0x17, 0xAC, 0x9B, 0x27, 0x10, 0xE1, 0x48,
      0x6F, 0x78, 0xCC, 0xA3, 0x70, 0x6E, 0xB8, 0x27, 0x3E, 0xFB, 0x00, 0xFB, 0xC2, 0x4C, 0x4F};
  // The type bits of the first block must read 2, for dynamic codes.
  EXPECT_EQ((dynamic[2] >> 1) & 3, 2);
  EXPECT_EQ(inflate(dynamic, out), "");
  EXPECT_EQ(out, skewed_letters());
}

TEST(Zlib, OurStreamsComeBackUnchanged) {
  std::vector<std::vector<uint8_t>> inputs = {{}, {42}, skewed_letters(), std::vector<uint8_t>(70000, 7)};
  std::vector<uint8_t> noise(100000);
  uint32_t x = 99;
  for (uint8_t& b : noise) b = static_cast<uint8_t>((x = x * 1664525u + 1013904223u) >> 24);
  inputs.push_back(noise);  // incompressible: stored blocks
  std::vector<uint8_t> mixed;
  // In each stretch of 251 bytes, the first 100 are slowly rising runs and the rest repeat the
  // first 1000 noise bytes, which gives matches from far back.
  for (int i = 0; i < 200000; ++i) mixed.push_back(static_cast<uint8_t>(i % 251 < 100 ? i / 1000 : noise[i % 1000]));
  inputs.push_back(mixed);  // far matches, several blocks
  for (const std::vector<uint8_t>& in : inputs) {
    std::vector<uint8_t> out;
    std::vector<uint8_t> packed = zlib_deflate(in);
    // A limit of exactly the input's size must be enough.
    ASSERT_EQ(inflate(packed, out, in.size()), "") << in.size() << " bytes";
    EXPECT_EQ(out, in);
    // 100000 noise bytes need at least two stored blocks, so 50 spare bytes cover their headers
    // and the zlib framing.
    const size_t most = in.size() == 70000 ? 200 : in.size() + 50;  // a run codes tiny, noise stays its size
    EXPECT_LT(packed.size(), most);
  }
}

TEST(Zlib, DamagedStreamsAreRefused) {
  std::vector<uint8_t> good = zlib_deflate(skewed_letters());
  std::vector<uint8_t> out;
  ASSERT_EQ(inflate(good, out), "");

  auto refused_because = [&](std::vector<uint8_t> in, const std::string& word, size_t most = 1 << 20) {
    std::string problem = inflate(in, out, most);
    EXPECT_NE(problem.find(word), std::string::npos) << "'" << problem << "' lacks '" << word << "'";
  };
  std::vector<uint8_t> bad = good;
  bad.back() ^= 1;
  refused_because(bad, "check value is wrong");
  refused_because({good.begin(), good.end() - 4}, "check value is missing");
  refused_because({good.begin(), good.begin() + good.size() / 2}, "cut short");
  // 0x789D = 30877 is not a multiple of 31, which the header check requires.
  refused_because({0x78, 0x9D, 0, 0, 0, 0}, "not a zlib stream");
  // 0x78BB = 30907 = 31 × 997 passes that check but sets the preset-dictionary bit 0x20.
  refused_because({0x78, 0xBB, 0, 0, 0, 0, 0}, "dictionary");
  // 0x789C passes the check; block byte 0x07 is a final block of type (7 >> 1) & 3 = 3.
  refused_because({0x78, 0x9C, 0x07, 0, 0, 0, 0}, "type 3");
  // LEN is 5, but NLEN is 0xFEFA instead of its complement 0xFFFA.
  refused_because({0x78, 0x01, 0x01, 0x05, 0x00, 0xFA, 0xFE, 1, 2, 3, 4, 5}, "damaged");
  // The good stream holds 200 bytes, so a limit of 199 must be refused.
  refused_because(good, "more data", 199);
  // A fixed block whose first symbol is a match: length 3, distance 1,
  // before anything was written.
  refused_because({0x78, 0x9C, 0x03, 0x02, 0x00, 0, 0, 0, 0, 0}, "before the start");
}

}  // namespace
}  // namespace vesk::pictures

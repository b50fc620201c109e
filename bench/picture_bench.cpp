// Times the template search on a 1920x1080 32-bit capture: a 32x32
// template that is not there (exact, with a tolerance of 2 on every
// channel, and with its top-left colour transparent) and one planted 50
// times, each with the fast search and the plain loop, against one memcpy
// of the capture. Two captures: a made-up desktop (a gradient background,
// windows with white client areas, frames, title bars, lines of glyphs,
// buttons and a photo-like area) and noise. Prints the median of several
// runs of each.
#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "pictures/picture.h"
#include "pictures/scan.h"

namespace {

using vesk::pictures::Colour;
using vesk::pictures::Picture;
using vesk::pictures::PixelRows;
using vesk::pictures::ScanForTemplate;
using vesk::pictures::ScanRequest;
using vesk::pictures::ScanResult;

constexpr int32_t k_width = 1920;
constexpr int32_t k_height = 1080;
constexpr int32_t k_templ = 32;

void put(Picture& picture, int32_t x, int32_t y, Colour colour) {
  uint8_t* p = picture.row(y) + static_cast<size_t>(x) * 4;
  p[0] = static_cast<uint8_t>(colour >> 16), p[1] = static_cast<uint8_t>(colour >> 8), p[2] = static_cast<uint8_t>(colour);
  p[3] = 0;
}

Colour rgb(int red, int green, int blue) {
  const auto channel = [](int value) { return static_cast<Colour>(std::clamp(value, 0, 255)); };
  return channel(red) | channel(green) << 8 | channel(blue) << 16;
}

void fill(Picture& picture, int32_t left, int32_t top, int32_t width, int32_t height, Colour colour) {
  for (int32_t y = std::max(top, 0); y < std::min(top + height, picture.height); ++y) {
    for (int32_t x = std::max(left, 0); x < std::min(left + width, picture.width); ++x) put(picture, x, y, colour);
  }
}

// Glyphs of 5x8 pixels, made up, drawn in lines like text.
class Glyphs {
 public:
  explicit Glyphs(std::mt19937& random) {
    for (auto& glyph : m_glyphs) {
      for (auto& row : glyph) row = static_cast<uint8_t>(random() & 0x1F);
    }
  }
  void line(Picture& picture, int32_t left, int32_t top, int32_t width, Colour ink, std::mt19937& random) const {
    for (int32_t x = left; x + 6 < left + width;) {
      if (random() % 7 == 0) {  // a space between words
        x += 4;
        continue;
      }
      const auto& glyph = m_glyphs[random() % m_glyphs.size()];
      for (int32_t row = 0; row < 8; ++row) {
        for (int32_t bit = 0; bit < 5; ++bit) {
          if (glyph[row] >> bit & 1) put(picture, x + bit, top + row, ink);
        }
      }
      x += 6;
    }
  }

 private:
  std::array<std::array<uint8_t, 8>, 60> m_glyphs{};
};

void window(Picture& picture, int32_t left, int32_t top, int32_t width, int32_t height, const Glyphs& glyphs,
            std::mt19937& random) {
  fill(picture, left, top, width, height, rgb(160, 160, 160));
  for (int32_t y = 1; y < 25; ++y) fill(picture, left + 1, top + y, width - 2, 1, rgb(0, 84 + y * 3, 153 + y * 3));
  glyphs.line(picture, left + 8, top + 8, width / 3, rgb(255, 255, 255), random);
  fill(picture, left + 1, top + 25, width - 2, height - 26, rgb(255, 255, 255));
  for (int32_t y = top + 40; y + 10 < top + height - 40; y += 16) {
    glyphs.line(picture, left + 12, y, width - 24 - static_cast<int32_t>(random() % 200), rgb(0, 0, 0), random);
  }
  // Two buttons at the bottom.
  for (int32_t i = 0; i < 2; ++i) {
    const int32_t x = left + width - 180 + i * 85;
    const int32_t y = top + height - 34;
    fill(picture, x, y, 75, 24, rgb(173, 173, 173));
    fill(picture, x + 1, y + 1, 73, 22, rgb(225, 225, 225));
    glyphs.line(picture, x + 18, y + 8, 40, rgb(0, 0, 0), random);
  }
}

Picture desktop(std::mt19937& random) {
  Picture picture = Picture::blank(k_width, k_height, 32);
  for (int32_t y = 0; y < k_height; ++y) fill(picture, 0, y, k_width, 1, rgb(30 + y / 36, 80 + y / 36, 120 + y / 36));
  const Glyphs glyphs(random);
  window(picture, 60, 40, 900, 700, glyphs, random);
  window(picture, 700, 200, 1000, 760, glyphs, random);
  window(picture, 200, 650, 700, 380, glyphs, random);
  // A photo: smooth colours with a little noise.
  for (int32_t y = 260; y < 700; ++y) {
    for (int32_t x = 760; x < 1300; ++x) {
      const double wave = std::sin(x / 37.0) * std::cos(y / 23.0);
      const int grain = static_cast<int>(random() % 9) - 4;
      put(picture, x, y, rgb(128 + static_cast<int>(90 * wave) + grain, 110 + (x - 760) / 6 + grain, 90 + (y - 260) / 5 + grain));
    }
  }
  // The task bar.
  fill(picture, 0, k_height - 40, k_width, 40, rgb(32, 32, 32));
  return picture;
}

Picture noise(std::mt19937& random) {
  Picture picture = Picture::blank(k_width, k_height, 32);
  for (int32_t y = 0; y < k_height; ++y) {
    for (int32_t x = 0; x < k_width; ++x) put(picture, x, y, random() & 0xFFFFFF);
  }
  return picture;
}

Picture cut(const Picture& picture, int32_t left, int32_t top) {
  Picture part = Picture::blank(k_templ, k_templ, 32);
  for (int32_t y = 0; y < k_templ; ++y) std::memcpy(part.row(y), picture.row(top + y) + left * 4, k_templ * 4);
  return part;
}

// [picture] mirrored left to right: text that reads backwards is nowhere
// on the desktop, yet it has the desktop's colours.
Picture mirrored(const Picture& picture) {
  Picture out = Picture::blank(picture.width, picture.height, 32);
  for (int32_t y = 0; y < picture.height; ++y) {
    for (int32_t x = 0; x < picture.width; ++x) {
      std::memcpy(out.row(y) + x * 4, picture.row(y) + (picture.width - 1 - x) * 4, 4);
    }
  }
  return out;
}

Picture planted(const Picture& picture, const Picture& templ, int copies) {
  Picture out = picture;
  for (int i = 0; i < copies; ++i) {
    const int32_t left = 40 + (i % 10) * 180;
    const int32_t top = 60 + (i / 10) * 190;
    for (int32_t y = 0; y < k_templ; ++y) std::memcpy(out.row(top + y) + left * 4, templ.row(y), k_templ * 4);
  }
  return out;
}

double time_ms(const std::function<void()>& work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

double median(std::vector<double> times) {
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

struct Case {
  std::string name;
  const Picture* area;
  const Picture* templ;
  ScanRequest request;
  size_t expected_hits;
};

// One memcpy of the capture: the machine's bandwidth for reading it once.
class Copier {
 public:
  explicit Copier(const Picture& picture) : m_from(picture), m_to(picture.pixels.size()) {}
  void operator()() {
    std::memcpy(m_to.data(), m_from.pixels.data(), m_to.size());
    asm volatile("" : : "r"(m_to.data()) : "memory");
  }

 private:
  const Picture& m_from;
  std::vector<uint8_t> m_to;
};

// The case's searches and a memcpy take turns, so that a machine whose
// speed drifts slows them alike; the medians are printed.
void run(const Case& c, Copier& copy, int runs) {
  const PixelRows area = vesk::pictures::rows_of(*c.area);
  const PixelRows templ = vesk::pictures::rows_of(*c.templ);
  ScanRequest fast = c.request, plain = c.request;
  fast.fast = true;
  plain.fast = false;
  std::vector<double> copy_ms, fast_ms, plain_ms;
  const auto check = [&](const ScanResult& result) {
    if (result.hits.size() != c.expected_hits) {
      std::printf("%s: %zu hits, not %zu\n", c.name.c_str(), result.hits.size(), c.expected_hits);
    }
  };
  for (int i = 0; i < runs; ++i) {
    copy_ms.push_back(time_ms(copy));
    fast_ms.push_back(time_ms([&] { check(ScanForTemplate(area, templ, fast)); }));
    if (i % 3 == 0) plain_ms.push_back(time_ms([&] { check(ScanForTemplate(area, templ, plain)); }));
  }
  const double m = median(copy_ms), f = median(fast_ms), p = median(plain_ms);
  std::printf("| %s | %.2f | %.2f | %.1f | %.2f | %.1f |\n", c.name.c_str(), m, f, p, f / m, p / f);
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
  std::mt19937 random(1080);
  const Picture screens[] = {desktop(random), noise(random)};
  const char* screen_names[] = {"desktop", "noise"};

  Copier copy(screens[0]);
  std::printf("%dx%d 32-bit capture (%.1f MB), 32x32 template, median of %d runs (plain: of %d)\n\n", k_width,
              k_height, static_cast<double>(screens[0].pixels.size()) / 1e6, runs, (runs + 2) / 3);
  std::printf("| case | memcpy ms | fast ms | plain ms | fast/memcpy | plain/fast |\n");
  std::printf("| --- | ---: | ---: | ---: | ---: | ---: |\n");
  for (int s = 0; s < 2; ++s) {
    const Picture& screen = screens[s];
    // Desktop: a piece of a window's text, mirrored; noise: any piece.
    const Picture templ = s == 0 ? mirrored(cut(screen, 300, 300)) : cut(screen, 500, 500);
    Picture absent = templ;
    if (s == 1) put(absent, 16, 16, 0x123456);  // the piece itself, one pixel changed
    const Picture with_copies = planted(screen, absent, 50);
    const std::string name = screen_names[s];
    ScanRequest exact;
    exact.stop_after = 1;
    ScanRequest tolerant = exact;
    tolerant.tolerance = 0x020202;
    ScanRequest all = exact;
    all.stop_after = -1;
    ScanRequest transparent = exact;
    transparent.transparency = 1;
    run({name + " (a) no hit, exact", &screen, &absent, exact, 0}, copy, runs);
    run({name + " (b) no hit, tolerance 0x020202", &screen, &absent, tolerant, 0}, copy, runs);
    run({name + " (c) 50 hits, all", &with_copies, &absent, all, 50}, copy, runs);
    run({name + " (d) no hit, transparency 1", &screen, &absent, transparent, 0}, copy, runs);
  }
  return 0;
}

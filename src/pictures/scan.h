// The search of a template picture in a captured area, position by
// position: ScanForTemplate. Both pictures are given as row pointers, so a
// capture is searched where it lies (a bottom-up bitmap just lists its rows
// in reverse).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "pictures/picture.h"

namespace vesk::pictures {

// Rows of pixels of one format: 4 bytes (blue, green, red, unused), 3
// (blue, green, red), 2 (5-5-5) or 1 (a palette index). Both pictures of a
// search have the same number of bytes per pixel.
struct PixelRows {
  int32_t width = 0;
  int32_t height = 0;
  int bytes_per_pixel = 4;
  std::vector<const uint8_t*> rows;  // top row first
};

// The rows of [picture] (32, 24, 16 or 8 bits). Pictures of 4 and 1 bits
// have no bytes of their own per pixel: their rows come with 0 bytes per
// pixel, which the search refuses.
PixelRows rows_of(const Picture& picture);

struct HitPoint {
  int32_t x = 0;
  int32_t y = 0;
};

inline constexpr size_t k_most_hits = 4096;

struct ScanRequest {
  // 0 none; 1, 2, 3, 4: the colour of the template's top-left, top-right,
  // bottom-left or bottom-right pixel matches anything. Ignored for 1 byte
  // per pixel (palette pictures compare their indexes).
  int transparency = 0;
  // 0x00BBGGRR: the difference allowed on each channel. Applied to 3 and 4
  // bytes per pixel only.
  uint32_t tolerance = 0;
  // Stop after this many hits; 0 or negative: collect every hit.
  int64_t stop_after = 1;
  // false: the plain position-by-position loop that the fast search is
  // compared with in the tests and the benchmark.
  bool fast = true;
};

enum class ScanStatus {
  Done,         // [hits] holds what was found (possibly nothing)
  TooManyHits,  // more than k_most_hits: [hits] holds the first k_most_hits
  Unusable,     // the pictures cannot be compared: other bytes per pixel,
                // a size that the rows do not give, or 4- and 1-bit rows
};

struct ScanResult {
  ScanStatus status = ScanStatus::Done;
  std::vector<HitPoint> hits;  // in search order: rows from the top, then left to right
};

// Finds [templ] in [area]: every position where it fits, rows from the top
// and left to right in a row; after a hit the row goes on at the hit's
// column plus the template's width, so hits in a row never overlap.
ScanResult ScanForTemplate(const PixelRows& area, const PixelRows& templ, const ScanRequest& request);

}  // namespace vesk::pictures

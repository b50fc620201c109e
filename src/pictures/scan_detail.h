// What the plain and the fast template search share: the transparent
// colour, the tolerance each byte of a pixel gets, and the list of hits
// with its limits.
#pragma once

#include <cstdint>

#include "pictures/scan.h"

namespace vesk::pictures::detail {

// The template pixel whose colour is transparent for [transparency] 1..4
// (top-left, top-right, bottom-left, bottom-right), or null when nothing
// is transparent (other modes, or palette indexes, which compare as they
// are).
const uint8_t* transparent_pixel(const PixelRows& templ, int transparency);

// The bits of byte [byte] of a pixel of [bytes_per_pixel] bytes that make
// its colour: blue, green and red (a fourth byte is not part of it), the
// 15 bits of a 5-5-5 pixel, or the palette index.
uint8_t colour_bits_of_byte(int byte, int bytes_per_pixel);

// Whether two pixels of [bytes_per_pixel] bytes have the same colour.
bool same_colour(const uint8_t* a, const uint8_t* b, int bytes_per_pixel);

// The difference allowed on byte [byte] of a pixel (blue 0, green 1, red
// 2) by [tolerance] 0x00BBGGRR; none for 5-5-5 and palette pixels, and
// none for the fourth byte, which is not compared at all.
int tolerance_of_byte(uint32_t tolerance, int byte, int bytes_per_pixel);

// The hits of one search, in the order found, up to the number asked for
// and never more than k_most_hits.
class HitList {
 public:
  explicit HitList(int64_t stop_after);
  // Records a hit at ([x], [y]); false when the search is to stop: the
  // number asked for is reached, or this hit was one too many.
  bool add(int32_t x, int32_t y);
  ScanResult take() { return static_cast<ScanResult&&>(m_result); }

 private:
  ScanResult m_result;
  uint64_t m_wanted;
};

// The fast search; [area] and [templ] are usable and the template fits.
ScanResult fast_scan(const PixelRows& area, const PixelRows& templ, const ScanRequest& request);

}  // namespace vesk::pictures::detail

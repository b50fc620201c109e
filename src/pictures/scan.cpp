// The template search: checking the pictures, the rules both searches
// share, and the plain position-by-position loop that is the reference the
// fast search must always agree with.
#include "pictures/scan.h"

#include <algorithm>

#include "pictures/scan_detail.h"

namespace vesk::pictures {

// The rows point into [picture], so the result is only good while the picture lives and keeps its
// pixels. Formats of 1 and 4 bits get 0 bytes per pixel, which usable refuses.
PixelRows rows_of(const Picture& picture) {
  PixelRows rows;
  rows.width = picture.width;
  rows.height = picture.height;
  rows.bytes_per_pixel = picture.bits % 8 == 0 ? picture.bits / 8 : 0;
  rows.rows.reserve(static_cast<size_t>(std::max(picture.height, 0)));
  for (int32_t y = 0; y < picture.height; ++y) rows.rows.push_back(picture.row(y));
  return rows;
}

namespace detail {

// Transparency 1 takes the top left corner, 2 top right, 3 bottom left and 4 bottom right. Palette
// pictures and any other value get none. The caller makes sure the template is not empty.
const uint8_t* transparent_pixel(const PixelRows& templ, int transparency) {
  if (templ.bytes_per_pixel < 2 || transparency < 1 || transparency > 4) return nullptr;
  const bool right = transparency == 2 || transparency == 4;
  const bool bottom = transparency >= 3;
  const uint8_t* row = templ.rows[bottom ? templ.height - 1 : 0];
  return row + static_cast<size_t>(right ? templ.width - 1 : 0) * templ.bytes_per_pixel;
}

// The fourth byte of a 32-bit pixel is not colour, and neither is the top bit of a 5-5-5 pixel's
// high byte.
uint8_t colour_bits_of_byte(int byte, int bytes_per_pixel) {
  if (bytes_per_pixel == 4 && byte == 3) return 0;
  if (bytes_per_pixel == 2 && byte == 1) return 0x7F;
  return 0xFF;
}

bool same_colour(const uint8_t* a, const uint8_t* b, int bytes_per_pixel) {
  for (int byte = 0; byte < bytes_per_pixel; ++byte) {
    if (((a[byte] ^ b[byte]) & colour_bits_of_byte(byte, bytes_per_pixel)) != 0) return false;
  }
  return true;
}

int tolerance_of_byte(uint32_t tolerance, int byte, int bytes_per_pixel) {
  if (bytes_per_pixel < 3 || byte > 2) return 0;
  // Byte 0 (blue) takes bits 16..23 of the tolerance and byte 2 (red) bits 0..7, the same order as
  // a Colour. Thus 0x000A0000 allows blue 10 either way.
  return static_cast<int>(tolerance >> (8 * (2 - byte)) & 0xFF);
}

HitList::HitList(int64_t stop_after)
    : m_wanted(stop_after > 0 ? static_cast<uint64_t>(stop_after) : UINT64_MAX) {}

// A full list refuses the new hit and marks the result. Otherwise the hit is added, and false
// tells the scan to stop once the wanted count is reached: with stop_after 1, the first hit stops
// it.
bool HitList::add(int32_t x, int32_t y) {
  if (m_result.hits.size() == k_most_hits) {
    m_result.status = ScanStatus::TooManyHits;
    return false;
  }
  m_result.hits.push_back({x, y});
  return m_result.hits.size() < m_wanted;
}

}  // namespace detail

namespace {

bool usable(const PixelRows& rows) {
  if (rows.bytes_per_pixel < 1 || rows.bytes_per_pixel > 4) return false;
  if (rows.width < 0 || rows.height < 0) return false;
  if (rows.rows.size() != static_cast<size_t>(rows.height)) return false;
  return std::none_of(rows.rows.begin(), rows.rows.end(), [](const uint8_t* row) { return row == nullptr; });
}

// Whether area pixel [a] matches template pixel [t]: the same palette
// index, the same 15 bits of a 5-5-5 pixel, or blue, green and red each
// within the template's value plus or minus the tolerance, the bounds kept
// within 0..255.
bool pixel_matches(const uint8_t* a, const uint8_t* t, int bytes_per_pixel, uint32_t tolerance) {
  if (bytes_per_pixel < 3) return detail::same_colour(a, t, bytes_per_pixel);
  for (int byte = 0; byte < 3; ++byte) {
    const int allowed = detail::tolerance_of_byte(tolerance, byte, bytes_per_pixel);
    // For a template byte of 250 and a tolerance of 10 the bounds are 240 and 255.
    const int low = std::max(0, t[byte] - allowed);
    const int high = std::min(255, t[byte] + allowed);
    if (a[byte] < low || a[byte] > high) return false;
  }
  return true;
}

// The caller keeps the template wholly inside the area at (x, y).
bool matches_at(const PixelRows& area, const PixelRows& templ, int32_t x, int32_t y, const uint8_t* transparent,
                uint32_t tolerance) {
  const int bpp = templ.bytes_per_pixel;
  for (int32_t ty = 0; ty < templ.height; ++ty) {
    const uint8_t* t = templ.rows[ty];
    const uint8_t* a = area.rows[y + ty] + static_cast<size_t>(x) * bpp;
    for (int32_t tx = 0; tx < templ.width; ++tx, t += bpp, a += bpp) {
      if (transparent != nullptr && detail::same_colour(t, transparent, bpp)) continue;
      if (!pixel_matches(a, t, bpp, tolerance)) return false;
    }
  }
  return true;
}

ScanResult plain_scan(const PixelRows& area, const PixelRows& templ, const ScanRequest& request) {
  detail::HitList hits(request.stop_after);
  const uint8_t* transparent = detail::transparent_pixel(templ, request.transparency);
  const int32_t last_x = area.width - templ.width;
  for (int32_t y = 0; y + templ.height <= area.height; ++y) {
    for (int32_t x = 0; x <= last_x;) {
      if (!matches_at(area, templ, x, y, transparent, request.tolerance)) {
        ++x;
        continue;
      }
      if (!hits.add(x, y)) return hits.take();
      // After a hit the search skips the template's width, so hits on one row never overlap,
      // although hits on different rows can.
      x += templ.width;
    }
  }
  return hits.take();
}

}  // namespace

ScanResult ScanForTemplate(const PixelRows& area, const PixelRows& templ, const ScanRequest& request) {
  // The formats must match, because pixels are compared byte for byte.
  if (!usable(area) || !usable(templ) || area.bytes_per_pixel != templ.bytes_per_pixel) {
    return {ScanStatus::Unusable, {}};
  }
  // An empty template, or one larger than the area, gives a result with no hits rather than an
  // error.
  if (templ.width == 0 || templ.height == 0) return {};
  if (templ.width > area.width || templ.height > area.height) return {};
  return request.fast ? detail::fast_scan(area, templ, request) : plain_scan(area, templ, request);
}

}  // namespace vesk::pictures

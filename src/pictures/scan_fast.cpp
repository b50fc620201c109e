// The fast template search. Every template byte becomes a range that the
// area's byte, masked to the bits that make a colour, must lie in (one
// value when nothing is tolerated; everything for a transparent pixel), so
// that a whole row compares 16 bytes at a time. One template pixel, the
// anchor, is looked for along each area row first, a block of pixels at a
// time; only where it matches is the template compared. The anchor is the
// template colour that a sample of the area shows least, so a template on
// a large white window does not stop at every white pixel. The positions
// tried, their order and the skip after a hit are the plain loop's: a
// position the anchor rules out cannot match.
#include <algorithm>
#include <bit>
#include <unordered_map>
#include <vector>

#include "pictures/scan_detail.h"

#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
#include <emmintrin.h>
#define VESK_SCAN_SSE2 1
#endif

namespace vesk::pictures::detail {
namespace {

// The ranges of each template byte: an area byte b matches when
// low <= (b & mask) <= high.
struct ByteRanges {
  std::vector<uint8_t> mask, low, high;
};

// The template as byte ranges, and which rows have anything to compare.
struct PreparedTemplate {
  int bpp = 4;
  int32_t width = 0;
  int32_t height = 0;
  size_t row_bytes = 0;
  ByteRanges ranges;                 // row_bytes * height
  std::vector<int32_t> rows;         // rows with a compared pixel, top first
  std::vector<size_t> begin, end;    // per row: the compared bytes

  size_t at(int32_t x, int32_t y) const { return static_cast<size_t>(y) * row_bytes + static_cast<size_t>(x) * bpp; }
  bool compared(int32_t x, int32_t y) const { return ranges.mask[at(x, y)] != 0; }
};

PreparedTemplate prepare(const PixelRows& templ, const ScanRequest& request) {
  PreparedTemplate p;
  p.bpp = templ.bytes_per_pixel;
  p.width = templ.width;
  p.height = templ.height;
  p.row_bytes = static_cast<size_t>(templ.width) * p.bpp;
  const size_t size = p.row_bytes * static_cast<size_t>(templ.height);
  p.ranges.mask.resize(size);
  p.ranges.low.resize(size);
  p.ranges.high.resize(size);
  p.begin.assign(static_cast<size_t>(templ.height), 0);
  p.end.assign(static_cast<size_t>(templ.height), 0);
  const uint8_t* transparent = transparent_pixel(templ, request.transparency);
  for (int32_t y = 0; y < templ.height; ++y) {
    bool any = false;
    for (int32_t x = 0; x < templ.width; ++x) {
      const uint8_t* t = templ.rows[y] + static_cast<size_t>(x) * p.bpp;
      if (transparent != nullptr && same_colour(t, transparent, p.bpp)) continue;  // ranges stay 0..0 of mask 0
      const size_t i = p.at(x, y);
      for (int byte = 0; byte < p.bpp; ++byte) {
        const uint8_t mask = colour_bits_of_byte(byte, p.bpp);
        const int value = t[byte] & mask;
        const int allowed = tolerance_of_byte(request.tolerance, byte, p.bpp);
        p.ranges.mask[i + byte] = mask;
        p.ranges.low[i + byte] = static_cast<uint8_t>(std::max(0, value - allowed));
        p.ranges.high[i + byte] = static_cast<uint8_t>(std::min(255, value + allowed));
      }
      if (!any) p.begin[y] = i - p.at(0, y);
      p.end[y] = i - p.at(0, y) + p.bpp;
      any = true;
    }
    if (any) p.rows.push_back(y);
  }
  return p;
}

// Whether the [count] area bytes at [area] lie in the ranges at [at].
bool bytes_in_ranges(const uint8_t* area, const ByteRanges& ranges, size_t at, size_t count) {
  const uint8_t* mask = ranges.mask.data() + at;
  const uint8_t* low = ranges.low.data() + at;
  const uint8_t* high = ranges.high.data() + at;
  size_t i = 0;
#ifdef VESK_SCAN_SSE2
  __m128i bad = _mm_setzero_si128();
  for (; i + 16 <= count; i += 16) {
    const auto load = [i](const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i)); };
    const __m128i a = _mm_and_si128(load(area), load(mask));
    bad = _mm_or_si128(bad, _mm_or_si128(_mm_subs_epu8(a, load(high)), _mm_subs_epu8(load(low), a)));
  }
  if (_mm_movemask_epi8(_mm_cmpeq_epi8(bad, _mm_setzero_si128())) != 0xFFFF) return false;
#endif
  for (; i < count; ++i) {
    const int a = area[i] & mask[i];
    if (a < low[i] || a > high[i]) return false;
  }
  return true;
}

bool matches_at(const PreparedTemplate& p, const PixelRows& area, int32_t x, int32_t y) {
  const size_t column = static_cast<size_t>(x) * p.bpp;
  for (const int32_t row : p.rows) {
    const size_t begin = p.begin[row];
    const uint8_t* a = area.rows[y + row] + column + begin;
    if (!bytes_in_ranges(a, p.ranges, p.at(0, row) + begin, p.end[row] - begin)) return false;
  }
  return true;
}

struct Spot {
  int32_t x = -1;
  int32_t y = -1;
  bool found() const { return x >= 0; }
};

// How many of a sample of about 3000 area pixels lie in the ranges of
// template pixel [spot].
int sample_count(const PreparedTemplate& p, const PixelRows& area, Spot spot) {
  const int32_t step_y = std::max(1, area.height / 48);
  const int32_t step_x = std::max(1, area.width / 64);
  int count = 0;
  for (int32_t y = 0; y < area.height; y += step_y) {
    for (int32_t x = 0; x < area.width; x += step_x) {
      count += bytes_in_ranges(area.rows[y] + static_cast<size_t>(x) * p.bpp, p.ranges, p.at(spot.x, spot.y), p.bpp);
    }
  }
  return count;
}

// The template pixels to look for first: the anchor, and a second pixel of
// another colour checked before the whole template. Both are the colours
// the area sample shows least among the template's rarest colours.
struct Lookouts {
  Spot anchor;
  Spot probe;
};

Lookouts choose_lookouts(const PreparedTemplate& p, const PixelRows& area) {
  struct Seen {
    Spot first;
    int in_template = 0;
    int in_area = 0;
  };
  std::unordered_map<uint64_t, Seen> colours;
  for (const int32_t y : p.rows) {
    for (int32_t x = 0; x < p.width; ++x) {
      if (!p.compared(x, y)) continue;
      uint64_t key = 0;
      for (size_t i = p.at(x, y); i < p.at(x, y) + p.bpp; ++i) key = key << 16 | p.ranges.low[i] << 8 | p.ranges.high[i];
      Seen& colour = colours[key];
      if (colour.in_template++ == 0) colour.first = {x, y};
    }
  }
  std::vector<Seen> rarest;
  rarest.reserve(colours.size());
  for (const auto& entry : colours) rarest.push_back(entry.second);
  const auto earlier = [](const Seen& a, const Seen& b) {
    return a.first.y != b.first.y ? a.first.y < b.first.y : a.first.x < b.first.x;
  };
  std::sort(rarest.begin(), rarest.end(), [&](const Seen& a, const Seen& b) {
    return a.in_template != b.in_template ? a.in_template < b.in_template : earlier(a, b);
  });
  constexpr size_t k_candidates = 12;
  if (rarest.size() > k_candidates) rarest.resize(k_candidates);
  for (Seen& colour : rarest) colour.in_area = sample_count(p, area, colour.first);
  std::stable_sort(rarest.begin(), rarest.end(), [](const Seen& a, const Seen& b) { return a.in_area < b.in_area; });
  Lookouts lookouts;
  if (!rarest.empty()) lookouts.anchor = rarest[0].first;
  if (rarest.size() > 1) lookouts.probe = rarest[1].first;
  return lookouts;
}

// Looks for the anchor pixel's colour along an area row.
class AnchorFinder {
 public:
  AnchorFinder(const PreparedTemplate& p, Spot anchor) : m_bpp(p.bpp) {
    const size_t at = p.at(anchor.x, anchor.y);
    for (int byte = 0; byte < m_bpp; ++byte) {
      m_mask[byte] = p.ranges.mask[at + byte];
      m_low[byte] = p.ranges.low[at + byte];
      m_high[byte] = p.ranges.high[at + byte];
    }
#ifdef VESK_SCAN_SSE2
    // A block is a whole number of pixels: 16 of 3 bytes, else 64 bytes.
    m_vectors = m_bpp == 3 ? 3 : 4;
    m_block_pixels = m_vectors * 16 / m_bpp;
    alignas(16) uint8_t pattern[3][64];
    for (int i = 0; i < m_vectors * 16; ++i) {
      pattern[0][i] = m_mask[i % m_bpp];
      pattern[1][i] = m_low[i % m_bpp];
      pattern[2][i] = m_high[i % m_bpp];
      if (i % m_bpp == 0) m_pixel_bits |= uint64_t{1} << i;
    }
    for (int v = 0; v < m_vectors; ++v) {
      m_vmask[v] = _mm_load_si128(reinterpret_cast<const __m128i*>(pattern[0] + 16 * v));
      m_vlow[v] = _mm_load_si128(reinterpret_cast<const __m128i*>(pattern[1] + 16 * v));
      m_vhigh[v] = _mm_load_si128(reinterpret_cast<const __m128i*>(pattern[2] + 16 * v));
    }
#endif
  }

  // The first pixel from [from] to [last] of [row], a row [width] pixels
  // wide, whose colour is in the anchor's ranges; last + 1 when none is.
  int32_t next(const uint8_t* row, int32_t from, int32_t last, int32_t width) const {
    int32_t x = from;
#ifdef VESK_SCAN_SSE2
    const int32_t last_block = width - m_block_pixels;
    for (; x <= last && x <= last_block; x += m_block_pixels) {
      const uint64_t hits = block_hits(row + static_cast<size_t>(x) * m_bpp);
      if (hits != 0) {
        const int32_t found = x + std::countr_zero(hits) / m_bpp;
        return std::min(found, last + 1);
      }
    }
#else
    (void)width;
#endif
    for (; x <= last; ++x) {
      if (pixel_in_ranges(row + static_cast<size_t>(x) * m_bpp)) return x;
    }
    return last + 1;
  }

 private:
  bool pixel_in_ranges(const uint8_t* pixel) const {
    for (int byte = 0; byte < m_bpp; ++byte) {
      const int a = pixel[byte] & m_mask[byte];
      if (a < m_low[byte] || a > m_high[byte]) return false;
    }
    return true;
  }

#ifdef VESK_SCAN_SSE2
  // A bit at the first byte of each pixel of the block at [block] that is
  // in the ranges.
  uint64_t block_hits(const uint8_t* block) const {
    uint64_t good = 0;
    for (int v = 0; v < m_vectors; ++v) {
      const __m128i a = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 16 * v)), m_vmask[v]);
      const __m128i bad = _mm_or_si128(_mm_subs_epu8(a, m_vhigh[v]), _mm_subs_epu8(m_vlow[v], a));
      const auto bits = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bad, _mm_setzero_si128())));
      good |= static_cast<uint64_t>(bits) << (16 * v);
    }
    uint64_t all = good;
    for (int byte = 1; byte < m_bpp; ++byte) all &= good >> byte;
    return all & m_pixel_bits;
  }

  int m_vectors = 4;
  int32_t m_block_pixels = 16;
  uint64_t m_pixel_bits = 0;
  __m128i m_vmask[4];
  __m128i m_vlow[4];
  __m128i m_vhigh[4];
#endif
  int m_bpp;
  uint8_t m_mask[4] = {};
  uint8_t m_low[4] = {};
  uint8_t m_high[4] = {};
};

// A template with nothing to compare matches at every position.
ScanResult scan_everywhere(const PixelRows& area, const PixelRows& templ, HitList& hits) {
  for (int32_t y = 0; y + templ.height <= area.height; ++y) {
    for (int32_t x = 0; x + templ.width <= area.width; x += templ.width) {
      if (!hits.add(x, y)) return hits.take();
    }
  }
  return hits.take();
}

}  // namespace

ScanResult fast_scan(const PixelRows& area, const PixelRows& templ, const ScanRequest& request) {
  HitList hits(request.stop_after);
  const PreparedTemplate p = prepare(templ, request);
  if (p.rows.empty()) return scan_everywhere(area, templ, hits);
  const Lookouts lookouts = choose_lookouts(p, area);
  const Spot anchor = lookouts.anchor;
  const AnchorFinder finder(p, anchor);
  const int32_t last_x = area.width - templ.width;
  const auto probe_matches = [&](int32_t x, int32_t y) {
    if (!lookouts.probe.found()) return true;
    const Spot probe = lookouts.probe;
    const uint8_t* a = area.rows[y + probe.y] + static_cast<size_t>(x + probe.x) * p.bpp;
    return bytes_in_ranges(a, p.ranges, p.at(probe.x, probe.y), p.bpp);
  };
  for (int32_t y = 0; y + templ.height <= area.height; ++y) {
    const uint8_t* anchor_row = area.rows[y + anchor.y];
    for (int32_t x = 0;;) {
      x = finder.next(anchor_row, x + anchor.x, last_x + anchor.x, area.width) - anchor.x;
      if (x > last_x) break;
      if (!probe_matches(x, y) || !matches_at(p, area, x, y)) {
        ++x;
        continue;
      }
      if (!hits.add(x, y)) return hits.take();
      x += templ.width;
    }
  }
  return hits.take();
}

}  // namespace vesk::pictures::detail

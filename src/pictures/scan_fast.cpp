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
#include <climits>
#include <cstdlib>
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

// The template pixels looked for before the whole template is compared,
// at most k_most_spots: first the pixel of the colour that a sample of the
// area shows least (among the template's rarest colours), then more pixels
// of colours as rare, each as far as can be from those chosen before.
constexpr size_t k_most_spots = 4;

std::vector<Spot> choose_spots(const PreparedTemplate& p, const PixelRows& area) {
  struct Seen {
    Spot first;
    int in_template = 0;
    int in_area = 0;
  };
  std::unordered_map<uint64_t, int> index_of;
  std::vector<Seen> colours;
  std::vector<int> colour_at(static_cast<size_t>(p.width) * static_cast<size_t>(p.height), -1);
  for (const int32_t y : p.rows) {
    for (int32_t x = 0; x < p.width; ++x) {
      if (!p.compared(x, y)) continue;
      uint64_t key = 0;
      for (size_t i = p.at(x, y); i < p.at(x, y) + p.bpp; ++i) key = key << 16 | p.ranges.low[i] << 8 | p.ranges.high[i];
      const auto [entry, added] = index_of.try_emplace(key, static_cast<int>(colours.size()));
      if (added) colours.push_back({{x, y}, 0, 0});
      ++colours[entry->second].in_template;
      colour_at[static_cast<size_t>(y) * p.width + x] = entry->second;
    }
  }
  // The rarest colours of the template, in the order first seen among
  // equals; only they are counted in the area sample.
  std::vector<int> order(colours.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int>(i);
  std::stable_sort(order.begin(), order.end(),
                   [&](int a, int b) { return colours[a].in_template < colours[b].in_template; });
  constexpr size_t k_measured = 12;
  if (order.size() > k_measured) order.resize(k_measured);
  std::vector<int> rank(colours.size(), -1);
  for (const int c : order) colours[c].in_area = sample_count(p, area, colours[c].first);
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return colours[a].in_area < colours[b].in_area; });
  for (size_t i = 0; i < order.size(); ++i) rank[order[i]] = static_cast<int>(i);

  std::vector<Spot> spots;
  if (order.empty()) return spots;
  spots.push_back(colours[order[0]].first);
  while (spots.size() < k_most_spots) {
    Spot best;
    int best_rank = 0, best_distance = 0;
    for (const int32_t y : p.rows) {
      for (int32_t x = 0; x < p.width; ++x) {
        const int c = colour_at[static_cast<size_t>(y) * p.width + x];
        if (c < 0 || rank[c] < 0) continue;
        int distance = INT32_MAX;
        for (const Spot& spot : spots) distance = std::min(distance, std::max(std::abs(spot.x - x), std::abs(spot.y - y)));
        if (distance == 0) continue;
        const bool better = !best.found() || colours[c].in_area < colours[order[best_rank]].in_area ||
                            (colours[c].in_area == colours[order[best_rank]].in_area && distance > best_distance);
        if (better) best = {x, y}, best_rank = rank[c], best_distance = distance;
      }
    }
    if (!best.found()) break;
    spots.push_back(best);
  }
  return spots;
}

// Looks along the area's rows for the positions where every spot's pixel
// is in its ranges.
class SpotFinder {
 public:
  SpotFinder(const PreparedTemplate& p, std::vector<Spot> spots) : m_bpp(p.bpp), m_spots(std::move(spots)) {
    for (size_t k = 0; k < m_spots.size(); ++k) {
      const size_t at = p.at(m_spots[k].x, m_spots[k].y);
      for (int byte = 0; byte < m_bpp; ++byte) {
        m_mask[k][byte] = p.ranges.mask[at + byte];
        m_low[k][byte] = p.ranges.low[at + byte];
        m_high[k][byte] = p.ranges.high[at + byte];
      }
      m_widest = std::max(m_widest, m_spots[k].x);
    }
#ifdef VESK_SCAN_SSE2
    // A block is a whole number of pixels: 16 of 3 bytes, else 64 bytes.
    m_vectors = m_bpp == 3 ? 3 : 4;
    m_block_pixels = m_vectors * 16 / m_bpp;
    for (int i = 0; i < m_vectors * 16; i += m_bpp) m_pixel_bits |= uint64_t{1} << i;
    for (size_t k = 0; k < m_spots.size(); ++k) {
      alignas(16) uint8_t pattern[3][64];
      for (int i = 0; i < m_vectors * 16; ++i) {
        pattern[0][i] = m_mask[k][i % m_bpp];
        pattern[1][i] = m_low[k][i % m_bpp];
        pattern[2][i] = m_high[k][i % m_bpp];
      }
      for (int v = 0; v < m_vectors; ++v) {
        m_vmask[k][v] = _mm_load_si128(reinterpret_cast<const __m128i*>(pattern[0] + 16 * v));
        m_vlow[k][v] = _mm_load_si128(reinterpret_cast<const __m128i*>(pattern[1] + 16 * v));
        m_vhigh[k][v] = _mm_load_si128(reinterpret_cast<const __m128i*>(pattern[2] + 16 * v));
      }
    }
#endif
  }

  // Starts on the template's positions of row [y] of [area].
  void start_row(const PixelRows& area, int32_t y) {
    for (size_t k = 0; k < m_spots.size(); ++k) {
      m_rows[k] = area.rows[y + m_spots[k].y] + static_cast<size_t>(m_spots[k].x) * m_bpp;
    }
    m_width = area.width;
  }

  // The first position from [from] to [last] of the row where every
  // spot's pixel is in its ranges; last + 1 when there is none.
  int32_t next(int32_t from, int32_t last) const {
    int32_t x = from;
#ifdef VESK_SCAN_SSE2
    const int32_t last_block = m_width - m_widest - m_block_pixels;
    for (; x <= last && x <= last_block; x += m_block_pixels) {
      uint64_t hits = block_hits(0, x);
      for (size_t k = 1; hits != 0 && k < m_spots.size(); ++k) hits &= block_hits(k, x);
      if (hits != 0) return std::min(x + std::countr_zero(hits) / m_bpp, last + 1);
    }
#endif
    for (; x <= last; ++x) {
      if (all_in_ranges(x)) return x;
    }
    return last + 1;
  }

 private:
  bool all_in_ranges(int32_t x) const {
    for (size_t k = 0; k < m_spots.size(); ++k) {
      const uint8_t* pixel = m_rows[k] + static_cast<size_t>(x) * m_bpp;
      for (int byte = 0; byte < m_bpp; ++byte) {
        const int a = pixel[byte] & m_mask[k][byte];
        if (a < m_low[k][byte] || a > m_high[k][byte]) return false;
      }
    }
    return true;
  }

#ifdef VESK_SCAN_SSE2
  // A bit at the first byte of each pixel of spot [k]'s block at position
  // [x] that is in the spot's ranges. Most blocks have none, which one test
  // of all the block's vectors tells.
  uint64_t block_hits(size_t k, int32_t x) const {
    const uint8_t* block = m_rows[k] + static_cast<size_t>(x) * m_bpp;
    __m128i good[4];
    __m128i any = _mm_setzero_si128();
    for (int v = 0; v < m_vectors; ++v) {
      const __m128i a = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 16 * v)), m_vmask[k][v]);
      const __m128i bad = _mm_or_si128(_mm_subs_epu8(a, m_vhigh[k][v]), _mm_subs_epu8(m_vlow[k][v], a));
      good[v] = lanes_zero(bad);
      any = _mm_or_si128(any, good[v]);
    }
    if (_mm_movemask_epi8(any) == 0) return 0;
    uint64_t bits = 0;
    for (int v = 0; v < m_vectors; ++v) bits |= static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(good[v]))) << (16 * v);
    // Pixels of 3 bytes straddle the lanes: all three bytes must be good.
    if (m_bpp == 3) bits &= bits >> 1 & bits >> 2;
    return bits & m_pixel_bits;
  }

  // All ones in each pixel's lane (4, 2 or 1 bytes; single bytes for
  // pixels of 3) whose bytes are all zero.
  __m128i lanes_zero(__m128i bad) const {
    switch (m_bpp) {
      case 4: return _mm_cmpeq_epi32(bad, _mm_setzero_si128());
      case 2: return _mm_cmpeq_epi16(bad, _mm_setzero_si128());
      default: return _mm_cmpeq_epi8(bad, _mm_setzero_si128());
    }
  }

  int m_vectors = 4;
  int32_t m_block_pixels = 16;
  uint64_t m_pixel_bits = 0;
  __m128i m_vmask[k_most_spots][4];
  __m128i m_vlow[k_most_spots][4];
  __m128i m_vhigh[k_most_spots][4];
#endif
  int m_bpp;
  std::vector<Spot> m_spots;
  int32_t m_widest = 0;
  int32_t m_width = 0;
  const uint8_t* m_rows[k_most_spots] = {};
  uint8_t m_mask[k_most_spots][4] = {};
  uint8_t m_low[k_most_spots][4] = {};
  uint8_t m_high[k_most_spots][4] = {};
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
  SpotFinder finder(p, choose_spots(p, area));
  const int32_t last_x = area.width - templ.width;
  for (int32_t y = 0; y + templ.height <= area.height; ++y) {
    finder.start_row(area, y);
    for (int32_t x = finder.next(0, last_x); x <= last_x; x = finder.next(x, last_x)) {
      if (!matches_at(p, area, x, y)) {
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

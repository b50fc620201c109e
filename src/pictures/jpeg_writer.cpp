// Writing baseline JPEG files: YCbCr, the customary example quantisation
// tables scaled by the quality (50 leaves them as they are) and the
// customary example Huffman tables, in a JFIF file. Below quality 90 the
// colour is sampled once per 2 x 2 pixels (4:2:0), as photographs and
// screenshots alike are usually saved; from 90 on every pixel keeps its
// colour (4:4:4), since whoever asks for that much quality wants sharp
// coloured text to stay sharp.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "pictures/byte_order.h"
#include "pictures/jpeg_tables.h"
#include "pictures/picture_files.h"

namespace vesk::pictures {
namespace {

using namespace jpeg;

constexpr int k_full_colour_quality = 90;
constexpr int k_longest_side = 65535;

struct HuffmanTable {
  uint16_t code[256] = {0};
  uint8_t length[256] = {0};
};

HuffmanTable make_table(const uint8_t* counts, const uint8_t* values) {
  HuffmanTable t;
  int code = 0, k = 0;
  for (int len = 1; len <= 16; ++len) {
    for (int i = 0; i < counts[len - 1]; ++i, ++k) {
      t.code[values[k]] = static_cast<uint16_t>(code++);
      t.length[values[k]] = static_cast<uint8_t>(len);
    }
    code <<= 1;
  }
  return t;
}

// Entropy-coded bits, highest first, with a zero byte stuffed after each 0xFF.
class BitSink {
 public:
  explicit BitSink(std::vector<uint8_t>& out) : m_out(out) {}
  void put(uint32_t bits, int count) {
    m_buffer = m_buffer << count | (bits & ((1u << count) - 1));
    m_count += count;
    while (m_count >= 8) {
      const uint8_t byte = static_cast<uint8_t>(m_buffer >> (m_count - 8));
      m_out.push_back(byte);
      if (byte == 0xFF) m_out.push_back(0);
      m_count -= 8;
    }
  }
  // Fills the last byte with one bits.
  void flush() {
    if (m_count > 0) put(0x7F, 8 - m_count);
  }

 private:
  std::vector<uint8_t>& m_out;
  uint64_t m_buffer = 0;
  int m_count = 0;
};

// The two-dimensional DCT of an 8 x 8 block, as two passes of the one-
// dimensional one through a table of cosines.
class Dct {
 public:
  Dct() {
    for (int u = 0; u < 8; ++u)
      for (int x = 0; x < 8; ++x)
        m_cos[u][x] = (u == 0 ? std::sqrt(0.125) : 0.5) * std::cos((2 * x + 1) * u * std::numbers::pi / 16);
  }
  void run(const float in[64], float out[64]) const {
    float rows[64];
    for (int y = 0; y < 8; ++y)
      for (int u = 0; u < 8; ++u) {
        double s = 0;
        for (int x = 0; x < 8; ++x) s += m_cos[u][x] * in[y * 8 + x];
        rows[y * 8 + u] = static_cast<float>(s);
      }
    for (int u = 0; u < 8; ++u)
      for (int v = 0; v < 8; ++v) {
        double s = 0;
        for (int y = 0; y < 8; ++y) s += m_cos[v][y] * rows[y * 8 + u];
        out[v * 8 + u] = static_cast<float>(s);
      }
  }

 private:
  double m_cos[8][8];
};

// One strip of samples (Y, Cb or Cr) one unit high, its width rounded up
// to whole units, the edge pixels repeated into the margin.
struct Plane {
  int width = 0, height = 0;
  std::vector<float> samples;
  float at(int x, int y) const { return samples[static_cast<size_t>(y) * width + x]; }
};

class Encoder {
 public:
  Encoder(const Picture& rgb, int quality) : m_rgb(rgb) {
    quantisation_table(quality, false, m_quant[0]);
    quantisation_table(quality, true, m_quant[1]);
    m_subsampled = quality < k_full_colour_quality;
    m_dc[0] = make_table(k_dc_luminance_counts, k_dc_values);
    m_dc[1] = make_table(k_dc_chrominance_counts, k_dc_values);
    m_ac[0] = make_table(k_ac_luminance_counts, k_ac_luminance_values);
    m_ac[1] = make_table(k_ac_chrominance_counts, k_ac_chrominance_values);
  }

  std::vector<uint8_t> run() {
    write_headers();
    const int unit = m_subsampled ? 16 : 8;
    const int units_across = (m_rgb.width + unit - 1) / unit, units_down = (m_rgb.height + unit - 1) / unit;
    Plane planes[3];
    BitSink bits(m_out);
    int previous_dc[3] = {0, 0, 0};
    const int chroma_step = m_subsampled ? 2 : 1;
    for (int uy = 0; uy < units_down; ++uy) {
      make_strip(uy * unit, units_across * unit, unit, planes);
      for (int ux = 0; ux < units_across; ++ux) {
        for (int by = 0; by < unit; by += 8)
          for (int bx = 0; bx < unit; bx += 8) block(bits, planes[0], ux * unit + bx, by, 1, 0, previous_dc[0]);
        for (int c = 1; c < 3; ++c) block(bits, planes[c], ux * unit, 0, chroma_step, 1, previous_dc[c]);
      }
    }
    bits.flush();
    m_out.insert(m_out.end(), {0xFF, 0xD9});
    return std::move(m_out);
  }

 private:
  // The samples of the [height] rows from [top] on, [width] wide.
  void make_strip(int top, int width, int height, Plane planes[3]) const {
    for (int c = 0; c < 3; ++c) {
      planes[c].width = width;
      planes[c].height = height;
      planes[c].samples.resize(static_cast<size_t>(width) * height);
    }
    for (int y = 0; y < height; ++y) {
      const uint8_t* row = m_rgb.row(std::min(top + y, m_rgb.height - 1));
      for (int x = 0; x < width; ++x) {
        const uint8_t* p = row + 3 * std::min(x, m_rgb.width - 1);
        const float b = p[0], g = p[1], r = p[2];
        const size_t i = static_cast<size_t>(y) * width + x;
        planes[0].samples[i] = 0.299f * r + 0.587f * g + 0.114f * b - 128;
        planes[1].samples[i] = -0.168736f * r - 0.331264f * g + 0.5f * b;
        planes[2].samples[i] = 0.5f * r - 0.418688f * g - 0.081312f * b;
      }
    }
  }

  // Codes the block at ([x], [y]) of [plane], each sample the mean of
  // [step] x [step] pixels, with the tables of [table] (0 luminance, 1 colour).
  void block(BitSink& bits, const Plane& plane, int x, int y, int step, int table, int& previous_dc) {
    float samples[64], coefficients[64];
    for (int j = 0; j < 8; ++j)
      for (int i = 0; i < 8; ++i) {
        float sum = 0;
        for (int dy = 0; dy < step; ++dy)
          for (int dx = 0; dx < step; ++dx) sum += plane.at(x + i * step + dx, y + j * step + dy);
        samples[j * 8 + i] = sum / static_cast<float>(step * step);
      }
    m_dct.run(samples, coefficients);
    int quantised[64];
    for (int k = 0; k < 64; ++k) {
      const int at = k_zigzag[k];
      quantised[k] = static_cast<int>(std::lround(coefficients[at] / m_quant[table][at]));
    }
    const int dc = quantised[0];
    put_value(bits, m_dc[table], 0, dc - previous_dc);
    previous_dc = dc;
    int zeros = 0;
    for (int k = 1; k < 64; ++k) {
      if (quantised[k] == 0) {
        ++zeros;
        continue;
      }
      for (; zeros >= 16; zeros -= 16) bits.put(m_ac[table].code[0xF0], m_ac[table].length[0xF0]);
      put_value(bits, m_ac[table], zeros, quantised[k]);
      zeros = 0;
    }
    if (zeros) bits.put(m_ac[table].code[0], m_ac[table].length[0]);
  }

  // A run of [zeros] and [value] as its size category's code and the value's bits.
  static void put_value(BitSink& bits, const HuffmanTable& table, int zeros, int value) {
    const int magnitude = std::abs(value);
    int size = 0;
    while (magnitude >> size) ++size;
    const int symbol = zeros << 4 | size;
    bits.put(table.code[symbol], table.length[symbol]);
    if (size) bits.put(static_cast<uint32_t>(value < 0 ? value - 1 : value), size);
  }

  void marker(uint8_t kind, const std::vector<uint8_t>& body) {
    m_out.insert(m_out.end(), {0xFF, kind});
    put_be16(m_out, static_cast<uint32_t>(body.size() + 2));
    m_out.insert(m_out.end(), body.begin(), body.end());
  }

  void write_headers() {
    m_out = {0xFF, 0xD8};
    marker(0xE0, {'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1, 0, 1, 0, 0});  // 1.01, aspect 1:1, no thumbnail
    for (uint8_t t = 0; t < 2; ++t) {
      std::vector<uint8_t> body = {t};
      for (int k = 0; k < 64; ++k) body.push_back(static_cast<uint8_t>(m_quant[t][k_zigzag[k]]));
      marker(0xDB, body);
    }
    const auto h = static_cast<uint16_t>(m_rgb.height), w = static_cast<uint16_t>(m_rgb.width);
    const uint8_t luminance_sampling = m_subsampled ? 0x22 : 0x11;
    // 8-bit samples, the size, and three components: id, sampling, table.
    marker(0xC0, {8, static_cast<uint8_t>(h >> 8), static_cast<uint8_t>(h), static_cast<uint8_t>(w >> 8),
                  static_cast<uint8_t>(w), 3, 1, luminance_sampling, 0, 2, 0x11, 1, 3, 0x11, 1});
    huffman_marker(0x00, k_dc_luminance_counts, k_dc_values, 12);
    huffman_marker(0x10, k_ac_luminance_counts, k_ac_luminance_values, 162);
    huffman_marker(0x01, k_dc_chrominance_counts, k_dc_values, 12);
    huffman_marker(0x11, k_ac_chrominance_counts, k_ac_chrominance_values, 162);
    marker(0xDA, {3, 1, 0x00, 2, 0x11, 3, 0x11, 0, 63, 0});
  }

  void huffman_marker(uint8_t kind, const uint8_t* counts, const uint8_t* values, int count) {
    std::vector<uint8_t> body = {kind};
    body.insert(body.end(), counts, counts + 16);
    body.insert(body.end(), values, values + count);
    marker(0xC4, body);
  }

  const Picture& m_rgb;
  std::vector<uint8_t> m_out;
  uint16_t m_quant[2][64];
  bool m_subsampled = true;
  HuffmanTable m_dc[2], m_ac[2];
  Dct m_dct;
};

}  // namespace

void jpeg::quantisation_table(int quality, bool chrominance, uint16_t table[64]) {
  quality = std::clamp(quality, 1, 100);
  const int scale = quality < 50 ? 5000 / quality : 200 - 2 * quality;
  const uint8_t* base = chrominance ? k_chrominance_quantisation : k_luminance_quantisation;
  for (int i = 0; i < 64; ++i) table[i] = static_cast<uint16_t>(std::clamp((base[i] * scale + 50) / 100, 1, 255));
}

std::vector<uint8_t> write_jpeg(const Picture& picture, int quality) {
  if (picture.width <= 0 || picture.height <= 0 || picture.width > k_longest_side || picture.height > k_longest_side)
    return {};
  const Picture rgb = convert(picture, 24);
  if (rgb.width != picture.width) return {};
  return Encoder(rgb, quality).run();
}

}  // namespace vesk::pictures

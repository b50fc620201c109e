// PNG files. Reading takes every colour type and bit depth, interlaced or
// not, and drops what a screen picture has no use for (transparency, 16-bit
// precision, gamma and the other side chunks). Writing gives 8-bit RGB, or
// the picture's own palette for 8 bits and fewer, each row filtered the way
// that promises the smallest output.
#include <cstdlib>
#include <cstring>

#include "pictures/byte_order.h"
#include "pictures/checksums.h"
#include "pictures/picture_formats.h"
#include "pictures/zlib_stream.h"

namespace vesk::pictures {
namespace {

// The eight bytes every PNG file starts with; looks_like_png compares them, and read_chunks starts
// reading just past them.
constexpr uint8_t k_signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
// A deflate stream cannot expand its input more than about 1032 times;
// pixel data claiming more than that is refused before memory is taken for it.
constexpr uint64_t k_most_expansion = 1032;

// The colour type byte of the header. Types 1 and 5 do not exist, so check_header's table has no
// depths for them.
enum ColourType : uint8_t { k_grey = 0, k_rgb = 2, k_indexed = 3, k_grey_alpha = 4, k_rgb_alpha = 6 };

struct Header {
  uint32_t width = 0, height = 0;
  int depth = 0;
  int colour_type = 0;
  bool interlaced = false;

  // Samples per pixel: 1 for grey and indexed, 2 for grey with alpha, 3 for RGB, 4 for RGB with
  // alpha.
  int channels() const {
    return colour_type == k_rgb ? 3 : colour_type == k_grey_alpha ? 2 : colour_type == k_rgb_alpha ? 4 : 1;
  }
  int pixel_bits() const { return depth * channels(); }
  // Bytes per complete pixel, at least 1: how far back the filters look.
  size_t filter_distance() const { return static_cast<size_t>(pixel_bits() + 7) / 8; }
  // The bytes of [w] pixels without the filter byte, the last byte partly used. For example, 10
  // pixels of 4 bits take (40 + 7) / 8 = 5 bytes.
  size_t row_bytes(uint64_t w) const { return static_cast<size_t>((w * pixel_bits() + 7) / 8); }
};

// The table row for a colour type lists its allowed depths, with zeros only as padding, so types
// 1, 5 and any above 6 fail. For example, an indexed picture of depth 16 is refused. The sizes are
// checked only once the depth is known to be allowed.
std::string check_header(const Header& h) {
  static const int k_depths[7][6] = {{1, 2, 4, 8, 16}, {}, {8, 16}, {1, 2, 4, 8}, {8, 16}, {}, {8, 16}};
  bool depth_ok = false;
  if (h.colour_type <= 6)
    for (int d : k_depths[h.colour_type]) depth_ok = depth_ok || (d != 0 && d == h.depth);
  if (!depth_ok)
    return "bit depth " + std::to_string(h.depth) + " with colour type " + std::to_string(h.colour_type);
  return size_problem(h.width, h.height);
}

// The passes of an interlaced picture: start and step of columns and rows.
struct Pass {
  int x0, y0, dx, dy;
};
// Adam7: pass 1 takes every eighth pixel of every eighth row from (0, 0), and pass 7 takes every
// odd row whole.
constexpr Pass k_adam7[7] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                             {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
constexpr Pass k_whole = {0, 0, 1, 1};

// How many of start, start + step, ... lie below size. For size 10, start 4 and step 8 that is (10
// - 4 + 7) / 8 = 1. A pass that falls outside a small picture gets 0, and it then has no rows and
// no filter bytes.
uint32_t pass_size(uint32_t size, int start, int step) { return size > static_cast<uint32_t>(start) ? (size - start + step - 1) / step : 0; }

// The exact length the inflated data must have: one filter byte plus row_bytes per row of each
// pass. For a 10 x 2 RGB picture of depth 8 that is (1 + 30) * 2 = 62.
uint64_t raw_size(const Header& h) {
  uint64_t total = 0;
  for (const Pass& p : h.interlaced ? std::span<const Pass>(k_adam7) : std::span<const Pass>(&k_whole, 1)) {
    const uint32_t w = pass_size(h.width, p.x0, p.dx), rows = pass_size(h.height, p.y0, p.dy);
    if (w && rows) total += (1 + uint64_t{h.row_bytes(w)}) * rows;
  }
  return total;
}

// Of left (a), above (b) and upper left (c), the one nearest a + b - c. Ties go to a, then to b.
// For a = 10, b = 20 and c = 15, p is 15, so c wins with distance 0.
uint8_t paeth(int a, int b, int c) {
  const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  return static_cast<uint8_t>(pa <= pb && pa <= pc ? a : pb <= pc ? b : c);
}

// Undoes [filter] on [row] of [length] bytes, [previous] being the row
// above as it was unfiltered (zeros for the first).
bool unfilter(uint8_t filter, uint8_t* row, const uint8_t* previous, size_t length, size_t distance) {
  for (size_t i = 0; i < length; ++i) {
    // Bytes to the left come from [row] itself, already unfiltered, because i runs upwards. Bytes
    // before the first complete pixel use 0 for a and c.
    const int a = i >= distance ? row[i - distance] : 0, b = previous[i], c = i >= distance ? previous[i - distance] : 0;
    switch (filter) {
      case 0: return true;
      case 1: row[i] = static_cast<uint8_t>(row[i] + a); break;
      case 2: row[i] = static_cast<uint8_t>(row[i] + b); break;
      case 3: row[i] = static_cast<uint8_t>(row[i] + (a + b) / 2); break;
      case 4: row[i] = static_cast<uint8_t>(row[i] + paeth(a, b, c)); break;
      default: return false;
    }
  }
  return true;
}

// Sample [index] of a row of [depth]-bit samples, the first in the highest bits.
unsigned sample(const uint8_t* row, size_t index, int depth) {
  if (depth == 8) return row[index];
  // PNG stores 16-bit samples high byte first.
  if (depth == 16) return row[2 * index];  // the high byte is enough for a screen
  const size_t bit = index * depth;
  // For depth 2 and index 5 the sample starts at bit 10: byte 1, shifted right by 8 - 2 - 2 = 4,
  // masked with 3.
  return row[bit / 8] >> (8 - depth - bit % 8) & ((1u << depth) - 1);
}

// The format a PNG becomes: palette pictures for indexed and grey up to 8
// bits (2-bit samples widened to 4 bits), 24 bits for the rest.
int picture_bits(const Header& h) {
  // Grey of 16 bits and every colour type with more than one sample become 24 bits.
  if (h.colour_type == k_indexed || (h.colour_type == k_grey && h.depth <= 8))
    return h.depth == 2 ? 4 : h.depth;
  return 24;
}

// Puts pixel [x] of the unfiltered [row] at ([px], [py]) of [picture].
void put_pixel(const Header& h, const uint8_t* row, uint32_t x, Picture& picture, uint32_t px, uint32_t py) {
  uint8_t* to = picture.row(static_cast<int32_t>(py));
  // A 2-bit sample fits a 4-bit slot unchanged. The value is ORed into the byte, so this relies on
  // the picture's pixel bytes starting at zero.
  if (picture.bits <= 8) {
    const unsigned v = sample(row, x, h.depth);
    const int per_byte = 8 / picture.bits;
    const int shift = (per_byte - 1 - static_cast<int>(px % per_byte)) * picture.bits;
    to[px / per_byte] = static_cast<uint8_t>(to[px / per_byte] | v << shift);
    return;
  }
  const int c = h.channels();
  // Grey repeats its one sample on all three channels, and an alpha sample, being last, is never
  // read. The bytes are written blue, green, red.
  const bool grey = h.colour_type == k_grey || h.colour_type == k_grey_alpha;
  const unsigned r = sample(row, size_t{x} * c, h.depth);
  const unsigned g = grey ? r : sample(row, size_t{x} * c + 1, h.depth);
  const unsigned b = grey ? r : sample(row, size_t{x} * c + 2, h.depth);
  to[3 * px] = static_cast<uint8_t>(b);
  to[3 * px + 1] = static_cast<uint8_t>(g);
  to[3 * px + 2] = static_cast<uint8_t>(r);
}

// read_png has checked that [raw] is exactly raw_size(h) long, so rows are read with no bounds
// checks. Rows are unfiltered in place, so [raw] changes, and [previous] can point at the row
// above already unfiltered. Each pass starts again from a zero row above, as passes are filtered
// separately.
std::string read_pixels(const Header& h, std::vector<uint8_t>& raw, Picture& picture) {
  size_t at = 0;
  const size_t distance = h.filter_distance();
  for (const Pass& p : h.interlaced ? std::span<const Pass>(k_adam7) : std::span<const Pass>(&k_whole, 1)) {
    const uint32_t w = pass_size(h.width, p.x0, p.dx), rows = pass_size(h.height, p.y0, p.dy);
    if (!w || !rows) continue;
    const size_t length = h.row_bytes(w);
    std::vector<uint8_t> zeros(length, 0);
    const uint8_t* previous = zeros.data();
    for (uint32_t y = 0; y < rows; ++y) {
      uint8_t* row = raw.data() + at + 1;
      if (!unfilter(raw[at], row, previous, length, distance))
        return "unknown row filter " + std::to_string(raw[at]);
      // Column x and row y of the pass map back to picture position (x0 + x * dx, y0 + y * dy).
      for (uint32_t x = 0; x < w; ++x) put_pixel(h, row, x, picture, p.x0 + x * p.dx, p.y0 + y * p.dy);
      previous = row;
      at += 1 + length;
    }
  }
  return {};
}

std::vector<Colour> grey_palette(int depth) {
  std::vector<Colour> palette;
  const unsigned top = (1u << depth) - 1;
  // The levels are spread over 0..255, so depth 2 gives 0, 85, 170 and 255. Multiplying by
  // 0x010101 copies the level into red, green and blue.
  for (unsigned i = 0; i <= top; ++i) palette.push_back((i * 255 / top) * 0x010101u);
  return palette;
}

struct Chunks {
  Header header;
  std::vector<Colour> palette;
  std::vector<uint8_t> data;  // the IDAT chunks joined
};

// Each chunk is a 4-byte length, a 4-byte type, the data and a 4-byte CRC over type and data: 12
// bytes plus the data. The length is compared against what remains, not added to [at], so a huge
// length cannot wrap around. A later PLTE replaces an earlier one, and bytes after IEND are
// ignored.
std::string read_chunks(std::span<const uint8_t> bytes, Chunks& chunks) {
  size_t at = sizeof k_signature;
  bool have_header = false;
  for (;;) {
    if (bytes.size() - at < 12) return "the file ends before its end chunk";
    const uint32_t length = be32(bytes.data() + at);
    if (length > bytes.size() - at - 12) return "a chunk runs past the end of the file";
    const uint8_t* type = bytes.data() + at + 4;
    const uint8_t* data = type + 4;
    if (crc32({type, length + size_t{4}}) != be32(data + length))
      return "the check value of chunk " + std::string(type, type + 4) + " is wrong";
    at += 12 + size_t{length};
    const std::string name(type, type + 4);
    if (!have_header && name != "IHDR") return "the first chunk is not the header";
    if (name == "IHDR") {
      if (have_header || length != 13) return "a bad header chunk";
      Header& h = chunks.header;
      h.width = be32(data);
      h.height = be32(data + 4);
      h.depth = data[8];
      h.colour_type = data[9];
      h.interlaced = data[12] == 1;
      // Byte 10 is the compression method, byte 11 the filter method and byte 12 interlacing; only
      // 0 is defined for the first two, and 0 or 1 for the third.
      if (data[10] != 0 || data[11] != 0 || data[12] > 1) return "unknown compression, filter or interlace method";
      if (std::string problem = check_header(h); !problem.empty()) return problem;
      have_header = true;
    } else if (name == "PLTE") {
      // At most 256 entries of red, green and blue bytes, kept with red in the low byte.
      if (length % 3 || length > 768) return "a bad palette chunk";
      chunks.palette.clear();
      for (size_t i = 0; i < length; i += 3)
        chunks.palette.push_back(data[i] | static_cast<Colour>(data[i + 1]) << 8 | static_cast<Colour>(data[i + 2]) << 16);
    } else if (name == "IDAT") {
      chunks.data.insert(chunks.data.end(), data, data + length);
    } else if (name == "IEND") {
      return {};
    } else if (!(type[0] & 0x20)) {
      return "unknown critical chunk " + name;
    }
  }
}

// Chooses, for each row, the filter whose output bytes, taken as signed,
// add up to the least.
void filter_rows(const std::vector<uint8_t>& rows, size_t length, size_t distance, bool indexed, std::vector<uint8_t>& out) {
  // Indexed rows try only filter 0, because predicting palette indexes rarely helps. The strict <
  // keeps the lower filter on a tie. For a row of identical RGB pixels, filter 1 gives zeros after
  // the first pixel and so usually wins. best.swap keeps the winning bytes without copying, and
  // trial is overwritten by the next filter.
  const size_t count = length ? rows.size() / length : 0;
  std::vector<uint8_t> zeros(length, 0), trial(length), best(length);
  for (size_t y = 0; y < count; ++y) {
    const uint8_t* row = rows.data() + y * length;
    const uint8_t* above = y ? row - length : zeros.data();
    uint64_t best_sum = UINT64_MAX;
    uint8_t best_filter = 0;
    for (uint8_t filter = 0; filter <= (indexed ? 0 : 4); ++filter) {
      uint64_t sum = 0;
      for (size_t i = 0; i < length; ++i) {
        const int a = i >= distance ? row[i - distance] : 0, b = above[i], c = i >= distance ? above[i - distance] : 0;
        const int predicted = filter == 0 ? 0 : filter == 1 ? a : filter == 2 ? b : filter == 3 ? (a + b) / 2 : paeth(a, b, c);
        trial[i] = static_cast<uint8_t>(row[i] - predicted);
        sum += static_cast<uint64_t>(std::abs(static_cast<int8_t>(trial[i])));
      }
      if (sum < best_sum) best_sum = sum, best_filter = filter, best.swap(trial);
    }
    out.push_back(best_filter);
    out.insert(out.end(), best.begin(), best.end());
  }
}

// The CRC covers the type and the data, that is everything from [start], but not the length.
void put_chunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data) {
  put_be32(out, static_cast<uint32_t>(data.size()));
  const size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  put_be32(out, crc32(std::span<const uint8_t>(out).subspan(start)));
}

}  // namespace

bool looks_like_png(std::span<const uint8_t> bytes) {
  return bytes.size() >= sizeof k_signature && std::memcmp(bytes.data(), k_signature, sizeof k_signature) == 0;
}

// Before the data is inflated, the size the header claims is weighed against the compressed bytes.
// 100 IDAT bytes can stand for at most 103200, so a claim beyond that is refused before
// raw.reserve can take the memory. Missing IDAT chunks fail here as well.
ReadResult read_png(std::span<const uint8_t> bytes) {
  Chunks chunks;
  if (std::string problem = read_chunks(bytes, chunks); !problem.empty()) return refused("PNG: " + problem);
  const Header& h = chunks.header;
  if (h.colour_type == k_indexed && chunks.palette.empty()) return refused("PNG: the palette is missing");
  const uint64_t expected = raw_size(h);
  if (chunks.data.size() * k_most_expansion < expected) return refused("PNG: the pixel data is cut short");
  std::vector<uint8_t> raw;
  raw.reserve(expected);
  if (std::string problem = zlib_inflate(chunks.data, raw, expected); !problem.empty())
    return refused("PNG: " + problem);
  // A stream that inflates to fewer bytes than the passes need would leave read_pixels reading
  // past [raw].
  if (raw.size() != expected) return refused("PNG: the pixel data is cut short");

  ReadResult result;
  result.picture = Picture::blank(static_cast<int32_t>(h.width), static_cast<int32_t>(h.height), picture_bits(h));
  // fill_palette pads to 2^bits entries with black. A 2-bit grey picture, now 4 bits, thus gets 16
  // entries, and an index beyond a short PLTE reads black.
  if (result.picture.bits <= 8)
    result.picture.palette = h.colour_type == k_indexed ? chunks.palette : grey_palette(h.depth);
  fill_palette(result.picture);
  if (std::string problem = read_pixels(h, raw, result.picture); !problem.empty()) return refused("PNG: " + problem);
  result.ok = true;
  return result;
}

std::vector<uint8_t> write_png(const Picture& picture) {
  const bool indexed = picture.bits <= 8;
  // Every picture of more than 8 bits is written as 24-bit RGB.
  Picture rgb = indexed ? Picture{} : convert(picture, 24);
  const Picture& source = indexed ? picture : rgb;
  // Rows are copied up to their last pixel byte, through row(y), so any padding a picture row has
  // stays out.
  const size_t length = (static_cast<size_t>(source.width) * source.bits + 7) / 8;
  std::vector<uint8_t> rows;
  rows.reserve(length * source.height);
  for (int32_t y = 0; y < source.height; ++y) {
    const uint8_t* row = source.row(y);
    rows.insert(rows.end(), row, row + length);
    if (!indexed)  // blue, green, red to red, green, blue
      for (size_t i = rows.size() - length; i < rows.size(); i += 3) std::swap(rows[i], rows[i + 2]);
  }
  std::vector<uint8_t> filtered;
  filtered.reserve(rows.size() + source.height);
  // The filter distance is one byte for palette pixels and three for RGB.
  filter_rows(rows, length, indexed ? 1 : 3, indexed, filtered);

  std::vector<uint8_t> out(k_signature, k_signature + sizeof k_signature);
  std::vector<uint8_t> header;
  put_be32(header, static_cast<uint32_t>(source.width));
  put_be32(header, static_cast<uint32_t>(source.height));
  header.push_back(static_cast<uint8_t>(indexed ? source.bits : 8));
  header.push_back(indexed ? k_indexed : k_rgb);
  // Compression, filter method and interlacing are all 0.
  header.insert(header.end(), {0, 0, 0});
  put_chunk(out, "IHDR", header);
  if (indexed) {
    // A palette picture without its own palette is taken to use the fixed palette of its bits. It
    // is padded with black to 2^bits entries so that any index in the pixels has a colour.
    std::vector<Colour> colours = source.palette.empty() ? palette_for(source.bits) : source.palette;
    colours.resize(size_t{1} << source.bits, 0);  // every index the pixels can hold
    std::vector<uint8_t> palette;
    for (Colour c : colours) palette.insert(palette.end(), {uint8_t(c), uint8_t(c >> 8), uint8_t(c >> 16)});
    put_chunk(out, "PLTE", palette);
  }
  // All the pixel data goes into one IDAT chunk.
  put_chunk(out, "IDAT", zlib_deflate(filtered));
  put_chunk(out, "IEND", {});
  return out;
}

}  // namespace vesk::pictures

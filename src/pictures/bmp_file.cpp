// BMP files and the device-independent bitmaps of the clipboard: the old
// 12-byte header and the 40-byte one with its longer versions, 1 to 32
// bits, rows bottom-up or top-down, uncompressed, bit fields, RLE8 and RLE4.
// Every size and offset in the bytes is checked before it is used.
#include <algorithm>
#include <cstring>

#include "pictures/byte_order.h"
#include "pictures/picture_formats.h"

namespace vesk::pictures {
namespace {

// The file header is 14 bytes: 'BM', the file size, 4 reserved bytes, and at offset 10 the offset
// of the pixels. read_layout reads only that last field, and write_bmp writes all four.
constexpr size_t k_file_header_size = 14;
// The core header has 16-bit width, height and bit count. Any other header size below 40 is
// refused.
constexpr size_t k_core_header_size = 12;
// Any header of 40 bytes or more is read by its first 40 bytes. Whatever lies beyond them is
// skipped by header_size.
constexpr size_t k_info_header_size = 40;
// From this header size on, the three colour masks are part of the header.
constexpr size_t k_header_with_masks = 52;

// These are the values of the 32-bit field at offset 16 of a 40-byte header. A core header has no
// such field and stays at k_rgb. compression_fits_bits refuses every other value.
enum Compression : uint32_t {
  k_rgb = 0,
  k_rle8 = 1,
  k_rle4 = 2,
  k_bitfields = 3,
  k_alpha_bitfields = 6,
};

// What the headers say, once checked against each other and the bytes.
struct BmpLayout {
  int32_t width = 0;
  int32_t height = 0;
  bool top_down = false;
  int bits = 0;
  uint32_t compression = k_rgb;
  // These are filled only for the two bit-field compressions. They stay zero otherwise.
  uint32_t masks[3] = {0, 0, 0};  // red, green, blue
  std::vector<Colour> palette;
  size_t pixels_at = 0;  // offset of the pixel bits in the bytes
};

// Comparing against size minus offset, after the offset itself is known to fit, avoids the sum
// offset + length, which could wrap.
bool fits(std::span<const uint8_t> bytes, uint64_t offset, uint64_t length) {
  return offset <= bytes.size() && length <= bytes.size() - offset;
}

// Reads [count] palette entries of [entry_size] bytes (blue, green, red[,
// unused]) at [at].
std::vector<Colour> palette_at(const uint8_t* at, size_t count, size_t entry_size) {
  std::vector<Colour> palette(count);
  for (size_t i = 0; i < count; ++i) {
    const uint8_t* e = at + i * entry_size;
    // Entries are stored blue first, and the colour keeps red in its low byte. The bytes 0x10,
    // 0x20, 0x30 give 0x302010 read from the top, red 0x30 lowest. write_bmp writes them back in
    // the same order.
    palette[i] = static_cast<Colour>(e[2]) | static_cast<Colour>(e[1]) << 8 | static_cast<Colour>(e[0]) << 16;
  }
  return palette;
}

// Run-length coding is tied to one depth each, and masks are accepted only for 16 or 32 bits.
bool compression_fits_bits(uint32_t compression, int bits) {
  switch (compression) {
    case k_rgb: return true;
    case k_rle8: return bits == 8;
    case k_rle4: return bits == 4;
    case k_bitfields:
    case k_alpha_bitfields: return bits == 16 || bits == 32;
    default: return false;
  }
}

// Reads the headers, masks and palette: a layout, or the reason why not.
std::string read_layout(std::span<const uint8_t> bytes, BmpLayout& layout) {
  size_t info = 0;
  uint64_t file_pixels_at = 0;
  // A clipboard bitmap starts straight with its header size. Only a leading 'BM' marks a file
  // header to skip.
  bool has_file_header = bytes.size() >= k_file_header_size && bytes[0] == 'B' && bytes[1] == 'M';
  if (has_file_header) {
    info = k_file_header_size;
    file_pixels_at = le32(bytes.data() + 10);
  }
  // The 4-byte header size must be readable before its value can be checked.
  if (!fits(bytes, info, 4)) return "the file is too short for a bitmap header";
  const uint32_t header_size = le32(bytes.data() + info);
  const bool core = header_size == k_core_header_size;
  if (!core && header_size < k_info_header_size) return "unknown bitmap header size " + std::to_string(header_size);
  if (!fits(bytes, info, header_size)) return "the bitmap header is cut short";
  const uint8_t* h = bytes.data() + info;
  int64_t height = 0;
  size_t palette_count = 0;
  if (core) {
    layout.width = le16(h + 4);
    // le16 is unsigned, so a core height is never negative and a core bitmap is always bottom-up.
    height = le16(h + 6);
    layout.bits = le16(h + 10);
  } else {
    layout.width = static_cast<int32_t>(le32(h + 4));
    // The signed reading makes a negative height mark rows stored top-down.
    height = static_cast<int32_t>(le32(h + 8));
    layout.bits = le16(h + 14);
    layout.compression = le32(h + 16);
    palette_count = le32(h + 32);
  }
  layout.top_down = height < 0;
  // Held in 64 bits, so -2147483648 becomes 2147483648 without overflow before size_problem sees
  // it.
  height = height < 0 ? -height : height;
  if (std::string problem = size_problem(layout.width, height); !problem.empty()) return problem;
  layout.height = static_cast<int32_t>(height);
  if (layout.bits != 1 && layout.bits != 4 && layout.bits != 8 && layout.bits != 16 && layout.bits != 24 &&
      layout.bits != 32)
    return "unsupported bits per pixel " + std::to_string(layout.bits);
  if (!compression_fits_bits(layout.compression, layout.bits))
    return "unsupported compression " + std::to_string(layout.compression) + " for " +
           std::to_string(layout.bits) + " bits per pixel";
  // Run-length data is accepted only bottom-up.
  if (layout.top_down && (layout.compression == k_rle8 || layout.compression == k_rle4))
    return "a compressed bitmap cannot be top-down";

  // next is the running offset past each part. It is 64-bit so that adding header sizes and
  // palette lengths cannot wrap.
  uint64_t next = info + uint64_t{header_size};
  if (layout.compression == k_bitfields || layout.compression == k_alpha_bitfields) {
    // With a header of 52 bytes or more the masks sit inside it at offset 40. For a 40-byte header
    // they follow it, 12 bytes or 16 with an alpha mask. For a 40-byte clipboard header, for
    // example, the masks are at 40 and next moves from 40 to 52.
    uint64_t masks_at = info + 40;
    if (header_size < k_header_with_masks) {
      masks_at = next;
      next += layout.compression == k_alpha_bitfields ? 16 : 12;
    }
    if (!fits(bytes, masks_at, 12)) return "the colour masks are missing";
    for (int i = 0; i < 3; ++i) layout.masks[i] = le32(bytes.data() + masks_at + 4 * i);
  }
  if (layout.bits <= 8) {
    const size_t most = size_t{1} << layout.bits;
    if (palette_count == 0) palette_count = most;
    if (palette_count > 256) return "the palette has " + std::to_string(palette_count) + " colours";
  }
  const size_t entry_size = core ? 3 : 4;
  // Core entries are 3 bytes, others 4. The product is 64-bit, so a count of 0xFFFFFFFF at 24 bits
  // is refused here rather than wrapping.
  if (!fits(bytes, next, uint64_t{palette_count} * entry_size)) return "the palette is cut short";
  if (layout.bits <= 8) {
    // A 4-bit file that declares 256 entries keeps only the first 16, while all 256 are still
    // skipped.
    const size_t used = std::min(palette_count, size_t{1} << layout.bits);
    layout.palette = palette_at(bytes.data() + next, used, entry_size);
  }
  next += uint64_t{palette_count} * entry_size;
  // A file header says where the pixels are; a clipboard bitmap has them
  // right after the palette.
  if (has_file_header && file_pixels_at >= next) next = file_pixels_at;
  if (next > bytes.size()) return "the pixel offset lies past the end of the file";
  layout.pixels_at = static_cast<size_t>(next);
  return {};
}

// Bottom-up rows are mirrored: with height 10, file row 0 is picture row 9.
int32_t picture_row(const BmpLayout& layout, int64_t file_row) {
  return static_cast<int32_t>(layout.top_down ? file_row : layout.height - 1 - file_row);
}

// One colour channel of [pixel] under [mask], scaled to [bits] bits.
uint32_t channel(uint32_t pixel, uint32_t mask, int bits) {
  // An empty mask gives a channel of 0 without searching for a set bit.
  if (mask == 0) return 0;
  int shift = 0;
  while (!(mask >> shift & 1)) ++shift;
  // The field is shifted down to bit 0 and rescaled from its own range to 2^bits - 1 with
  // rounding. Green under 0x07E0 scaled to 5 bits: 63 gives (63·31 + 31) / 63 = 31, and 32 gives
  // (992 + 31) / 63 = 16.
  const uint64_t most = mask >> shift;
  const uint64_t value = (pixel & mask) >> shift;
  const uint64_t top = (uint64_t{1} << bits) - 1;
  return static_cast<uint32_t>((value * top + most / 2) / most);
}

// 16 or 32-bit pixels under colour masks, made into 5-5-5 or 32-bit.
void copy_masked_row(const BmpLayout& layout, const uint8_t* from, uint8_t* to) {
  const uint32_t* m = layout.masks;
  for (int32_t x = 0; x < layout.width; ++x) {
    if (layout.bits == 16) {
      const uint32_t p = le16(from + 2 * x);
      // The 16-bit result holds red in bits 10-14, green in 5-9 and blue in 0-4, stored low byte
      // first.
      const uint32_t v = channel(p, m[0], 5) << 10 | channel(p, m[1], 5) << 5 | channel(p, m[2], 5);
      to[2 * x] = static_cast<uint8_t>(v);
      to[2 * x + 1] = static_cast<uint8_t>(v >> 8);
    } else {
      const uint32_t p = le32(from + 4 * x);
      // The bytes are written blue, green, red and then 0. Whatever an alpha mask selects is not
      // carried over.
      to[4 * x] = static_cast<uint8_t>(channel(p, m[2], 8));
      to[4 * x + 1] = static_cast<uint8_t>(channel(p, m[1], 8));
      to[4 * x + 2] = static_cast<uint8_t>(channel(p, m[0], 8));
      to[4 * x + 3] = 0;
    }
  }
}

// True when the stored bits already have the layout copy_masked_row would produce, so rows can be
// copied as they are. Without bit fields this is always true.
bool masks_are_plain(const BmpLayout& layout) {
  if (layout.compression != k_bitfields && layout.compression != k_alpha_bitfields) return true;
  const uint32_t* m = layout.masks;
  if (layout.bits == 16) return m[0] == 0x7C00 && m[1] == 0x03E0 && m[2] == 0x001F;
  return m[0] == 0xFF0000 && m[1] == 0xFF00 && m[2] == 0xFF;
}

std::string read_plain_pixels(std::span<const uint8_t> bytes, const BmpLayout& layout, Picture& picture) {
  const size_t stride = stride_for(layout.width, layout.bits);
  // These are the bytes that hold pixels, without padding. For 5 pixels at 4 bits this is (20 + 7)
  // / 8 = 3.
  const size_t row_bytes = (static_cast<size_t>(layout.width) * layout.bits + 7) / 8;
  // The last row may lack its padding: some writers leave it out.
  if (!fits(bytes, layout.pixels_at, uint64_t{stride} * (layout.height - 1) + row_bytes))
    return "the pixels are cut short";
  const bool plain = masks_are_plain(layout);
  for (int32_t y = 0; y < layout.height; ++y) {
    const uint8_t* from = bytes.data() + layout.pixels_at + stride * y;
    uint8_t* to = picture.row(picture_row(layout, y));
    if (plain)
      std::memcpy(to, from, row_bytes);
    else
      copy_masked_row(layout, from, to);
  }
  return {};
}

// Run-length compressed pixels, 8 or 4 bits. Pixels the runs leave out
// stay at index 0; runs past the right edge or the last row are dropped.
class RleDecoder {
 public:
  // The decoder holds references and must not outlive the layout or the picture. Its cursor counts
  // rows in file order, and picture_row maps them when a pixel is written.
  RleDecoder(const BmpLayout& layout, Picture& picture) : m_layout(layout), m_picture(picture) {}

  std::string run(std::span<const uint8_t> data) {
    size_t at = 0;
    // Decoding ends once the cursor passes the last row, even without an end-of-bitmap mark.
    while (m_y < m_layout.height) {
      if (data.size() - at < 2) return {};  // no end-of-bitmap mark: keep what came
      const uint8_t count = data[at], value = data[at + 1];
      at += 2;
      // An encoded run repeats one index. At 4 bits it alternates the high and low nibble, so
      // count 5 with 0xAB gives A, B, A, B, A.
      if (count > 0) {
        for (int i = 0; i < count; ++i) put(m_layout.bits == 8 ? value : (i % 2 ? value & 15 : value >> 4));
      } else if (value == 0) {
        m_x = 0;
        ++m_y;
      } else if (value == 1) {
        // The pair 0, 1 ends the bitmap.
        return {};
      } else if (value == 2) {
        // The pair 0, 2 is a jump, followed by two bytes: columns to the right and rows further on
        // in file order.
        if (data.size() - at < 2) return "an RLE jump is cut short";
        m_x += data[at];
        m_y += data[at + 1];
        at += 2;
      } else {
        // An absolute run of value pixels takes value bytes at 8 bits or half that rounded up at 4
        // bits. It is padded to an even length, so 5 pixels at 4 bits use 3 bytes plus 1 of
        // padding.
        const size_t length = m_layout.bits == 8 ? value : (value + 1u) / 2;
        const size_t padded = (length + 1) & ~size_t{1};
        if (data.size() - at < length) return "an RLE literal run is cut short";
        for (int i = 0; i < value; ++i)
          put(m_layout.bits == 8 ? data[at + i] : (i % 2 ? data[at + i / 2] & 15 : data[at + i / 2] >> 4));
        // When the data ends just before a padding byte, at stops at the end rather than past it.
        at += std::min(padded, data.size() - at);
      }
    }
    return {};
  }

 private:
  // Pixels outside the picture are dropped, but m_x still advances. The rest of a run that crosses
  // the right edge is therefore dropped too.
  void put(unsigned index) {
    if (m_x < m_layout.width && m_y < m_layout.height) {
      uint8_t* row = m_picture.row(picture_row(m_layout, m_y));
      if (m_layout.bits == 8) {
        row[m_x] = static_cast<uint8_t>(index);
      } else {
        uint8_t& b = row[m_x / 2];
        // Even columns take the high nibble and odd ones the low nibble, keeping the other nibble
        // of the byte.
        b = static_cast<uint8_t>(m_x % 2 ? (b & 0xF0) | index : (b & 0x0F) | index << 4);
      }
    }
    ++m_x;
  }

  const BmpLayout& m_layout;
  Picture& m_picture;
  // The cursor is 64-bit so that long runs and repeated jumps cannot overflow it.
  int64_t m_x = 0;
  int64_t m_y = 0;
};

}  // namespace

// The layout is read and checked first. Only then is a blank picture of that size made and filled,
// by run-length decoding of everything from pixels_at to the end, or by plain rows.
ReadResult read_bmp(std::span<const uint8_t> bytes) {
  BmpLayout layout;
  if (std::string problem = read_layout(bytes, layout); !problem.empty()) return refused("BMP: " + problem);
  ReadResult result;
  result.picture = Picture::blank(layout.width, layout.height, layout.bits);
  result.picture.palette = std::move(layout.palette);
  fill_palette(result.picture);
  std::string problem;
  if (layout.compression == k_rle8 || layout.compression == k_rle4)
    problem = RleDecoder(layout, result.picture).run(bytes.subspan(layout.pixels_at));
  else
    problem = read_plain_pixels(bytes, layout, result.picture);
  if (!problem.empty()) return refused("BMP: " + problem);
  result.ok = true;
  return result;
}

// Writes a 14-byte file header, a 40-byte header, the palette and uncompressed rows bottom-up with
// a positive height.
std::vector<uint8_t> write_bmp(const Picture& picture) {
  const bool indexed = picture.bits <= 8;
  std::vector<Colour> palette = indexed ? picture.palette : std::vector<Colour>{};
  // An indexed picture without a palette gets palette_for's. A longer palette is cut to 2^bits
  // entries, since the header's colour count must fit the depth.
  if (indexed && palette.empty()) palette = palette_for(picture.bits);
  if (indexed) palette.resize(std::min(palette.size(), size_t{1} << picture.bits));
  const size_t stride = stride_for(picture.width, picture.bits);
  // An 8-bit picture with 256 colours puts its pixels at 14 + 40 + 1024 = 1078.
  const uint32_t pixels_at = static_cast<uint32_t>(k_file_header_size + k_info_header_size + 4 * palette.size());
  const uint32_t image_size = static_cast<uint32_t>(stride * picture.height);

  std::vector<uint8_t> out;
  out.reserve(pixels_at + image_size);
  out.push_back('B');
  out.push_back('M');
  // The file size field is followed by 4 reserved zero bytes and then the pixel offset.
  put_le32(out, pixels_at + image_size);
  put_le32(out, 0);
  put_le32(out, pixels_at);
  put_le32(out, k_info_header_size);
  put_le32(out, static_cast<uint32_t>(picture.width));
  put_le32(out, static_cast<uint32_t>(picture.height));
  // The plane count is always 1.
  put_le16(out, 1);
  put_le16(out, static_cast<uint32_t>(picture.bits));
  put_le32(out, k_rgb);
  put_le32(out, image_size);
  put_le32(out, 3780);  // 96 dots per inch, as the screen it came from
  put_le32(out, 3780);
  // The colour count is 0 for pictures of more than 8 bits, whose palette was left empty.
  put_le32(out, static_cast<uint32_t>(palette.size()));
  put_le32(out, 0);
  for (Colour c : palette) {
    out.push_back(static_cast<uint8_t>(c >> 16));
    out.push_back(static_cast<uint8_t>(c >> 8));
    out.push_back(static_cast<uint8_t>(c));
    out.push_back(0);
  }
  // At most one stride of the picture's row is copied. Any shortfall against the file's stride is
  // filled with zero bytes.
  const size_t row_bytes = std::min(stride, picture.stride);
  // The last picture row is written first, as a bottom-up file stores it.
  for (int32_t y = picture.height - 1; y >= 0; --y) {
    const uint8_t* row = picture.row(y);
    out.insert(out.end(), row, row + row_bytes);
    out.resize(out.size() + (stride - row_bytes), 0);
  }
  return out;
}

}  // namespace vesk::pictures

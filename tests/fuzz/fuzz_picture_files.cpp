// Fuzzes the picture file readers: any bytes are read as a picture file
// (with the check values of PNG chunks set right first, so that changed
// bytes reach the decoders behind them); a picture that reads must write
// as BMP and PNG and read back the same, and convert to the palettes.
#include <cstdlib>
#include <vector>

#include "pictures/byte_order.h"
#include "pictures/checksums.h"
#include "pictures/picture_files.h"

using namespace vesk::pictures;

namespace {

// Pictures up to this many pixels are also written and converted, so that
// each input stays quick.
constexpr int64_t k_most_written = int64_t{1} << 16;

void set_chunk_checks(std::vector<uint8_t>& bytes) {
  static const uint8_t k_signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (bytes.size() < 8 || !std::equal(k_signature, k_signature + 8, bytes.begin())) return;
  for (size_t at = 8; bytes.size() - at >= 12;) {
    const uint32_t length = be32(bytes.data() + at);
    if (length > bytes.size() - at - 12) return;
    const uint32_t crc = crc32({bytes.data() + at + 4, length + size_t{4}});
    for (int i = 0; i < 4; ++i) bytes[at + 8 + length + i] = static_cast<uint8_t>(crc >> (24 - 8 * i));
    at += 12 + size_t{length};
  }
}

void require(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> bytes(data, data + size);
  set_chunk_checks(bytes);
  ReadResult read = read_picture(bytes);
  if (!read.ok) {
    require(!read.reason.empty());
    return 0;
  }
  const Picture& picture = read.picture;
  require(picture.width > 0 && picture.height > 0);
  require(picture.pixels.size() == picture.stride * static_cast<size_t>(picture.height));
  require(picture.bits > 8 || picture.palette.size() == size_t{1} << picture.bits);
  if (int64_t{picture.width} * picture.height > k_most_written) return 0;

  ReadResult bmp = read_picture(write_bmp(picture));
  require(bmp.ok && bmp.picture.pixels == picture.pixels && bmp.picture.palette == picture.palette);
  ReadResult png = read_picture(write_png(picture));
  require(png.ok && convert(png.picture, 24).pixels == convert(picture, 24).pixels);
  for (int bits : {8, 4, 1}) require(convert(picture, bits).palette == palette_for(bits));
  if (int64_t{picture.width} * picture.height <= 4096) require(!write_jpeg(picture, 75).empty());
  return 0;
}

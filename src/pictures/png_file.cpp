// PNG files (placeholder until the reader and writer land).
#include <cstring>

#include "pictures/picture_formats.h"

namespace vesk::pictures {

bool looks_like_png(std::span<const uint8_t> bytes) {
  static const uint8_t k_signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  return bytes.size() >= 8 && std::memcmp(bytes.data(), k_signature, 8) == 0;
}

ReadResult read_png(std::span<const uint8_t>) { return refused("PNG: not supported yet"); }
std::vector<uint8_t> write_png(const Picture&) { return {}; }
std::vector<uint8_t> write_jpeg(const Picture&, int) { return {}; }

}  // namespace vesk::pictures

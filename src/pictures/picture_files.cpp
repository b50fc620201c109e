// Reading a picture from bytes: the format is told by the first bytes, and
// whatever goes wrong, including memory the process cannot get for a
// large picture, comes back as a reason instead of a picture.
#include <new>
#include <stdexcept>

#include "pictures/picture_formats.h"

namespace vesk::pictures {

ReadResult refused(std::string reason) {
  ReadResult result;
  result.reason = std::move(reason);
  return result;
}

std::string size_problem(int64_t width, int64_t height) {
  if (width <= 0 || height <= 0)
    return "the picture has no pixels (" + std::to_string(width) + " x " + std::to_string(height) + ")";
  if (width > k_longest_side || height > k_longest_side || width * height > k_most_pixels)
    return "the picture is too large (" + std::to_string(width) + " x " + std::to_string(height) + ")";
  return {};
}

void fill_palette(Picture& picture) {
  if (picture.bits <= 8) picture.palette.resize(size_t{1} << picture.bits, 0);
}

ReadResult read_picture(std::span<const uint8_t> bytes) {
  try {
    if (looks_like_png(bytes)) return read_png(bytes);
    return read_bmp(bytes);
  } catch (const std::bad_alloc&) {
    return refused("not enough memory for the picture");
  } catch (const std::length_error&) {
    return refused("not enough memory for the picture");
  }
}

}  // namespace vesk::pictures

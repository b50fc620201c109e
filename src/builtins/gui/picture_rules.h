// The rules of CHKIMG, SAVEIMG and PEEKCOLOR that need no window system:
// how the corners of a search area meet a window's or the desktop's edges,
// which file a name stands for and in which format it is written, and how
// a colour is answered. The Win32 side (picture_functions.cpp) applies them.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>

namespace vesk::gui {

// A stretch of pixels along one axis, both ends included.
struct PixelSpan {
  int32_t first = 0;
  int32_t last = -1;
  int32_t length() const { return last - first + 1; }
  bool operator==(const PixelSpan&) const = default;
};

// The area along one axis of a window [extent] pixels wide or high, from
// the corners [from] and [to] relative to it: (0, 0) is the whole extent,
// a [to] before [from] reaches the far edge, and the result is clipped to
// the window. Nothing when no pixel is left.
inline std::optional<PixelSpan> span_in_window(int64_t from, int64_t to, int32_t extent) {
  if (extent <= 0) return std::nullopt;
  if ((from == 0 && to == 0) || to < from) to = extent - 1;
  int64_t first = std::max<int64_t>(from, 0);
  int64_t last = std::min<int64_t>(to, extent - 1);
  if (first > last) return std::nullopt;
  return PixelSpan{static_cast<int32_t>(first), static_cast<int32_t>(last)};
}

// The area along one axis of the desktop, which covers [first] up to
// before [end]: a [to] before [from] or beyond the desktop becomes the
// desktop's last pixel, a [from] before it its first. Nothing when no pixel
// is left.
inline std::optional<PixelSpan> span_on_desktop(int64_t from, int64_t to, int32_t first, int32_t end) {
  if (to < from || to >= end) to = end - 1;
  from = std::max<int64_t>(from, first);
  if (from > to) return std::nullopt;
  return PixelSpan{static_cast<int32_t>(from), static_cast<int32_t>(to)};
}

// The file a picture name stands for: a name ending in "." loses the dot,
// and a name without an extension (after its last folder separator) gets
// ".bmp".
inline std::u16string picture_file_name(std::u16string name) {
  if (!name.empty() && name.back() == u'.') name.pop_back();
  size_t separator = name.find_last_of(u"\\/");
  size_t dot = name.find_last_of(u'.');
  if (dot == std::u16string::npos || (separator != std::u16string::npos && dot < separator)) name += u".bmp";
  return name;
}

enum class PictureFileFormat { Bmp, Png, Jpeg };

// The format a file is written in, by its extension (any case): ".jpg",
// ".jpe" and ".jpeg" are JPEG, ".png" PNG, anything else BMP.
inline PictureFileFormat picture_file_format(std::u16string_view name) {
  size_t separator = name.find_last_of(u"\\/");
  size_t dot = name.find_last_of(u'.');
  if (dot == std::u16string_view::npos || (separator != std::u16string_view::npos && dot < separator))
    return PictureFileFormat::Bmp;
  std::u16string extension(name.substr(dot + 1));
  for (char16_t& c : extension)
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
  if (extension == u"jpg" || extension == u"jpe" || extension == u"jpeg") return PictureFileFormat::Jpeg;
  if (extension == u"png") return PictureFileFormat::Png;
  return PictureFileFormat::Bmp;
}

// SAVEIMG's eighth argument as bits per pixel: -32, -16, -8, -4, -1 pick
// that format, anything else 24 bits.
inline int saved_bits(int64_t format) {
  switch (format) {
    case -32: return 32;
    case -16: return 16;
    case -8: return 8;
    case -4: return 4;
    case -1: return 1;
    default: return 24;
  }
}

// SAVEIMG's eighth argument as a JPEG quality: 1 to 100 as given, else
// [fallback].
inline int jpeg_quality(int64_t format, int fallback) {
  return format >= 1 && format <= 100 ? static_cast<int>(format) : fallback;
}

// PEEKCOLOR's colour kinds.
enum ColourKind : int64_t { k_colour_platform = 0, k_colour_rgb = 3, k_colour_red = 4, k_colour_green = 5, k_colour_blue = 6 };

// The answer for [colour] (0x00BBGGRR) of the kind [kind]; unknown kinds
// answer the platform value.
inline int64_t colour_of_kind(uint32_t colour, int64_t kind) {
  uint32_t red = colour & 0xFF, green = (colour >> 8) & 0xFF, blue = (colour >> 16) & 0xFF;
  switch (kind) {
    case k_colour_rgb: return (red << 16) | (green << 8) | blue;
    case k_colour_red: return red;
    case k_colour_green: return green;
    case k_colour_blue: return blue;
    default: return colour & 0xFFFFFF;
  }
}

}  // namespace vesk::gui

// What the readers and writers of each picture file format share: the
// limits a picture read from bytes must keep, and the readers that
// read_picture chooses between by the first bytes.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "pictures/picture_files.h"

namespace vesk::pictures {

// The most pixels a picture read from a file may have: 16384 x 16384, a
// gigabyte at 32 bits. Far more than any screen, and enough for a tall
// scrolled-page capture; past it a forged header would only make us
// allocate memory the process does not have.
inline constexpr int64_t k_most_pixels = int64_t{1} << 28;
// The widest or highest picture, whatever its other side.
inline constexpr int64_t k_longest_side = int64_t{1} << 20;

// A failed read with [reason].
ReadResult refused(std::string reason);
// Why a [width] x [height] picture cannot be read, or "" when it can.
std::string size_problem(int64_t width, int64_t height);
// Makes an 8, 4 or 1-bit picture's palette exactly 2^bits entries long
// (missing entries black), so that any index its pixels hold is valid.
void fill_palette(Picture& picture);

ReadResult read_bmp(std::span<const uint8_t> bytes);
ReadResult read_png(std::span<const uint8_t> bytes);
bool looks_like_png(std::span<const uint8_t> bytes);

}  // namespace vesk::pictures

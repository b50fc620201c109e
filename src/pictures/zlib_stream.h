// Zlib streams (deflate compression with a two-byte header and an Adler-32
// at the end), as PNG keeps its pixels: our own compressor and
// decompressor, so that no outside library is needed.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace vesk::pictures {

// Decompresses the zlib stream [in] into [out], which may grow to [most]
// bytes at most. Answers "" or the reason the stream is bad: a bad
// header, a bad block, a wrong Adler-32, data cut short or more than
// [most] bytes.
std::string zlib_inflate(std::span<const uint8_t> in, std::vector<uint8_t>& out, size_t most);

// Compresses [in] into a zlib stream: matches found through hash chains,
// each block coded with its own Huffman codes, the fixed ones or stored,
// whichever is the shortest.
std::vector<uint8_t> zlib_deflate(std::span<const uint8_t> in);

}  // namespace vesk::pictures

// The fixed tables of the deflate format that compressing and
// decompressing share: match lengths and distances as base values plus
// extra bits, the order of the code-length code, and the fixed codes.
#pragma once

#include <cstdint>

namespace vesk::pictures::deflate {

inline constexpr int k_end_of_block = 256;
inline constexpr int k_first_length = 257;
inline constexpr int k_length_codes = 29;
inline constexpr int k_distance_codes = 30;
inline constexpr int k_literal_length_symbols = 288;  // with the two unused ones
inline constexpr int k_code_length_symbols = 19;
inline constexpr int k_longest_code = 15;
inline constexpr int k_longest_code_length_code = 7;
inline constexpr int k_min_match = 3;
inline constexpr int k_max_match = 258;
inline constexpr int k_window = 32768;

inline constexpr uint16_t k_length_base[k_length_codes] = {
    3, 4, 5, 6, 7, 8, 9, 10, 11, 13, 15, 17, 19, 23, 27, 31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
inline constexpr uint8_t k_length_extra[k_length_codes] = {
    0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
inline constexpr uint16_t k_distance_base[k_distance_codes] = {
    1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
    193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
inline constexpr uint8_t k_distance_extra[k_distance_codes] = {
    0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
// The order in which a dynamic block lists the lengths of the code-length code.
inline constexpr uint8_t k_code_length_order[k_code_length_symbols] = {
    16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

// The code lengths of the fixed literal/length code.
inline constexpr int fixed_literal_length(int symbol) {
  return symbol < 144 ? 8 : symbol < 256 ? 9 : symbol < 280 ? 7 : 8;
}
inline constexpr int k_fixed_distance_length = 5;

}  // namespace vesk::pictures::deflate

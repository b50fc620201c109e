// The hot-key tables.
#include "app/host/hot_keys.h"

#include "support/text.h"

namespace vesk::host {
namespace {

// The flags a system hot-key registration takes. k_modifiers combines them with a bitwise or, so
// SHIFT+CTRL is 4 | 2 = 6.
constexpr uint32_t k_alt = 1, k_control = 2, k_shift = 4, k_windows = 8;

// A virtual key, or a modifier's registration flags, with its label.
struct KeyEntry {
  // This is a virtual key in k_keys and a set of registration flags in k_modifiers.
  uint32_t code;
  const char16_t* label;
};

// Virtual keys: F1 is 0x70, the arrows 0x25 to 0x28, End 0x23, Home 0x24.
constexpr KeyEntry k_keys[k_hot_key_count] = {
    {0x20, u"SPACE"}, {0x70, u"F1"}, {0x71, u"F2"},  {0x72, u"F3"},  {0x73, u"F4"}, {0x78, u"F9"},   {0x79, u"F10"},
    {0x7A, u"F11"},   {0x7B, u"F12"}, {0x26, u"↑"},  {0x28, u"↓"},   {0x27, u"→"},  {0x25, u"←"},    {'Q', u"Q"},
    {'W', u"W"},      {'E', u"E"},   {'R', u"R"},    {'A', u"A"},    {'S', u"S"},   {'D', u"D"},      {'F', u"F"},
    {0x23, u"End"},   {0x24, u"Home"}, {0x74, u"F5"}, {0x75, u"F6"},  {0x76, u"F7"}, {0x77, u"F8"},    {'T', u"T"},
    {'Y', u"Y"},      {'U', u"U"},   {'I', u"I"},    {'O', u"O"},    {'P', u"P"},   {'G', u"G"},      {'H', u"H"},
    {'J', u"J"},      {'K', u"K"},   {'L', u"L"},    {'Z', u"Z"},    {'X', u"X"},   {'C', u"C"},      {'V', u"V"},
    {'B', u"B"},      {'N', u"N"},   {'M', u"M"},    {'1', u"1"},    {'2', u"2"},   {'3', u"3"},      {'4', u"4"},
    {'5', u"5"},      {'6', u"6"},   {'7', u"7"},    {'8', u"8"},    {'9', u"9"},   {'0', u"0"}};

// A setting stores positions in this table and in k_keys, so moving an entry changes what every
// saved setting means.
constexpr KeyEntry k_modifiers[k_hot_key_modifier_count] = {
    {k_control, u"CTRL"},           {k_windows, u"WIN"},          {k_alt, u"ALT"},
    {k_shift | k_control, u"SHIFT+CTRL"}, {k_shift | k_alt, u"SHIFT+ALT"}, {k_control | k_alt, u"CTRL+ALT"}};

// The number before or after the comma of [text]; nothing when empty,
// "-1" or no whole number.
std::optional<int32_t> part(std::u16string_view text, bool second) {
  // With no comma, the first part is the whole text and the second is empty. So "5" gives key 5
  // and takes the modifier from the fallback.
  size_t comma = text.find(u',');
  std::u16string_view piece = second ? (comma == std::u16string_view::npos ? std::u16string_view() : text.substr(comma + 1))
                                     : text.substr(0, comma);
  piece = trim_blanks(piece);
  // Capping at six digits keeps n * 10 inside int32_t, since 999999 fits. Longer text gives
  // nothing, so the fallback part is used, as it is for "-1".
  if (piece.empty() || piece == u"-1" || piece.size() > 6) return std::nullopt;
  int32_t n = 0;
  for (char16_t c : piece) {
    // Any non-digit, as in "5a" or "-2", returns -1 rather than nothing. The fallback is then
    // skipped, and read_hot_key_indexes rejects the setting.
    if (c < u'0' || c > u'9') return -1;  // outside every table
    n = n * 10 + (c - u'0');
  }
  return n;
}

// The ASCII digits, and a leading '-' for a negative number, are widened one character at a time.
std::u16string number(int32_t n) {
  std::string digits = std::to_string(n);
  return std::u16string(digits.begin(), digits.end());
}

}  // namespace

std::optional<uint32_t> hot_key_virtual_key(int32_t index) {
  if (index < 0 || index >= k_hot_key_count) return std::nullopt;
  return k_keys[index].code;
}

std::optional<uint32_t> hot_key_modifiers(int32_t index) {
  if (index < 0 || index >= k_hot_key_modifier_count) return std::nullopt;
  return k_modifiers[index].code;
}

std::u16string_view hot_key_label(int32_t index) {
  return index < 0 || index >= k_hot_key_count ? u"" : k_keys[index].label;
}

std::u16string_view hot_key_modifier_label(int32_t index) {
  return index < 0 || index >= k_hot_key_modifier_count ? u"" : k_modifiers[index].label;
}

std::optional<HotKeyIndexes> read_hot_key_indexes(std::u16string_view setting, std::u16string_view fallback) {
  // Each part falls back on its own: setting "3," with fallback "1,2" gives key 3 and modifier 2.
  std::optional<int32_t> key = part(setting, false), modifier = part(setting, true);
  if (!key) key = part(fallback, false);
  if (!modifier) modifier = part(fallback, true);
  // Every label in the tables is non-empty, so an empty label means the index, including the -1
  // from part, is out of range.
  if (!key || !modifier || hot_key_label(*key).empty() || hot_key_modifier_label(*modifier).empty())
    return std::nullopt;
  return HotKeyIndexes{*key, *modifier};
}

std::optional<HotKey> read_hot_key(std::u16string_view setting, std::u16string_view fallback) {
  std::optional<HotKeyIndexes> indexes = read_hot_key_indexes(setting, fallback);
  if (!indexes) return std::nullopt;
  // Both indexes were checked against their tables above, so they index the tables directly.
  return HotKey{k_keys[indexes->key].code, k_modifiers[indexes->modifier].code};
}

// The indexes are written without a range check. {1, 2} becomes "1,2", which read_hot_key_indexes
// reads back.
std::u16string hot_key_setting(HotKeyIndexes indexes) { return number(indexes.key) + u"," + number(indexes.modifier); }

std::u16string hot_key_text(HotKeyIndexes indexes) {
  // {1, 2} gives "ALT+F1". An index out of range gives an empty label on its side of the "+".
  return std::u16string(hot_key_modifier_label(indexes.modifier)) + u"+" + std::u16string(hot_key_label(indexes.key));
}

}  // namespace vesk::host

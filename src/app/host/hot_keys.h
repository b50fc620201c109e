// The hot-key settings: "key index,modifier index" into the key and
// modifier tables of the options dialog, turned into the virtual key and
// the modifier flags of a system hot-key registration, and into the label
// a user reads ("ALT+F1").
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vesk::host {

// The identifiers the launcher registers its hot keys under.
enum HotKeyId : int32_t {
  k_hot_key_stop = 9874,
  k_hot_key_play = 9875,
  k_hot_key_rec = 9876,
  k_hot_key_tray = 9877,
  k_hot_key_lunch_menu = 9878,
};

inline constexpr int32_t k_hot_key_count = 55;
inline constexpr int32_t k_hot_key_modifier_count = 6;

struct HotKey {
  uint32_t virtual_key = 0;
  uint32_t modifiers = 0;  // the registration's flags: 1 alt, 2 control, 4 shift, 8 Windows
};

// A setting as its two table indexes.
struct HotKeyIndexes {
  int32_t key = 0;
  int32_t modifier = 0;
};

// The key of [index] (0 to 54), or nothing outside the table.
std::optional<uint32_t> hot_key_virtual_key(int32_t index);
// The flags of [index] (0 to 5), or nothing outside the table.
std::optional<uint32_t> hot_key_modifiers(int32_t index);
// The labels of the options dialog's lists ("F1", "↑", "SHIFT+CTRL");
// empty outside the tables.
std::u16string_view hot_key_label(int32_t index);
std::u16string_view hot_key_modifier_label(int32_t index);

// [setting] as written in the settings file; an empty or "-1" part takes
// the part of [fallback]. Nothing when an index lies outside its table.
std::optional<HotKeyIndexes> read_hot_key_indexes(std::u16string_view setting, std::u16string_view fallback);
std::optional<HotKey> read_hot_key(std::u16string_view setting, std::u16string_view fallback);
// "key,modifier" as the settings file holds it.
std::u16string hot_key_setting(HotKeyIndexes indexes);
// "ALT+F1": the modifier's label, "+" and the key's.
std::u16string hot_key_text(HotKeyIndexes indexes);

}  // namespace vesk::host

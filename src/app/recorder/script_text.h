// How the recorder writes names into script lines: key names, window titles
// and classes for GETID, item names and texts as string literals.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vesk::recorder {

// The marker title of a window that is no valid target: it writes nothing.
inline constexpr std::u16string_view k_no_target_title = u"_vesk_NG_TITLE_";
// The mark of a coordinate without value.
constexpr std::int32_t k_no_coordinate = -99999999;

// The script name of virtual-key [code]: "VK_A" for letters and digits, the
// key-name table's name, else the decimal number. An [extended] SHIFT, CTRL
// or ALT is the right-hand key.
std::u16string key_name(std::int64_t code, bool extended);
// The key code that names the key in the key-down table: the right-hand
// modifiers for extended ones, the plain modifier for left-hand codes.
std::int64_t key_table_code(std::int64_t code, bool extended);

// [title] in double quotes, with "<#DBL>" for quotes and "<#TAB>" for tabs.
std::u16string quoted_title(std::u16string_view title);
// The class as GETID lines carry it: nothing for a class with ":", a class
// with two or more dots cut after the second dot.
std::u16string recorded_class(std::u16string_view class_name);
// The title part of a GETID line: the quoted title and, unless
// [without_class] or the class is left out, a comma and the quoted class.
std::u16string title_part(std::u16string_view title, std::u16string_view class_name, bool without_class);

// [text] as a string literal: "<#CR>" for line breaks, "<#DBL>" for quotes,
// "<#TAB>" for tabs, and a bare line feed as "+CHR(10)+" between two
// literals.
std::u16string text_literal(std::u16string_view text);

std::u16string decimal(std::int64_t value);

}  // namespace vesk::recorder

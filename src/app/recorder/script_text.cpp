// How the recorder writes names into script lines.
#include "app/recorder/script_text.h"

#include <array>

namespace vesk::recorder {
namespace {

struct KeyName {
  std::u16string_view name;
  std::int64_t code;
};

// Built at compile time from the shared key-name list. The K macro turns each name into a UTF-16
// literal and keeps the list's order, which key_name relies on.
constexpr KeyName k_key_names[] = {
#define K(name, code) {u## #name, code},
#include "engine/values/key_names.def"
#undef K
};

constexpr std::int64_t k_shift = 16, k_control = 17, k_alt = 18;
constexpr std::int64_t k_left_shift = 160, k_right_shift = 161;
constexpr std::int64_t k_left_control = 162, k_right_control = 163;
constexpr std::int64_t k_left_alt = 164, k_right_alt = 165;

}  // namespace

// Extended 16, 17 or 18 become 161, 163 or 165, and 160, 162 and 164 become 16, 17 and 18. Any
// other code passes unchanged, such as a non-extended 161.
std::int64_t key_table_code(std::int64_t code, bool extended) {
  if (extended) {
    if (code == k_shift) return k_right_shift;
    if (code == k_control) return k_right_control;
    if (code == k_alt) return k_right_alt;
  }
  // A hook may report the left-hand codes; the script's plain names press
  // the left-hand keys.
  if (code == k_left_shift) return k_shift;
  if (code == k_left_control) return k_control;
  if (code == k_left_alt) return k_alt;
  return code;
}

std::u16string key_name(std::int64_t code, bool extended) {
  code = key_table_code(code, extended);
  // Digits and capital letters have codes equal to their ASCII characters, so 65 gives "VK_A"
  // without a table lookup.
  if ((code >= '0' && code <= '9') || (code >= 'A' && code <= 'Z'))
    return std::u16string(u"VK_") + static_cast<char16_t>(code);
  // The first name of a code is its recorded one (VK_RETURN before VK_ENTER).
  for (const KeyName& key : k_key_names)
    if (key.code == code) return std::u16string(key.name);
  // A code that is outside those ranges and not in the table is written as its plain number.
  return decimal(code);
}

std::u16string quoted_title(std::u16string_view title) {
  std::u16string out = u"\"";
  // Only quotes and tabs are escaped, and a line break is copied as it is. For example, a"b gives
  // "a<#DBL>b".
  for (char16_t c : title) {
    if (c == u'"')
      out += u"<#DBL>";
    else if (c == u'\t')
      out += u"<#TAB>";
    else
      out += c;
  }
  return out + u"\"";
}

std::u16string recorded_class(std::u16string_view class_name) {
  // A class holding ":" is left out of GETID lines entirely. With two dots, "A.B.C" is kept as
  // "A.B.", including the second dot.
  if (class_name.find(u':') != std::u16string_view::npos) return {};
  std::size_t first = class_name.find(u'.');
  if (first != std::u16string_view::npos) {
    std::size_t second = class_name.find(u'.', first + 1);
    if (second != std::u16string_view::npos) return std::u16string(class_name.substr(0, second + 1));
  }
  return std::u16string(class_name);
}

std::u16string title_part(std::u16string_view title, std::u16string_view class_name, bool without_class) {
  std::u16string part = quoted_title(title);
  std::u16string recorded = recorded_class(class_name);
  if (!without_class && !recorded.empty()) part += u"," + quoted_title(recorded);
  return part;
}

std::u16string text_literal(std::u16string_view text) {
  std::u16string out = u"\"";
  for (std::size_t i = 0; i < text.size(); ++i) {
    char16_t c = text[i];
    if (c == u'\r') {
      out += u"<#CR>";
      // CR LF gives one <#CR>, and so does a lone CR. A lone LF closes the literal, so a, LF, b is
      // written "a"+CHR(10)+"b".
      if (i + 1 < text.size() && text[i + 1] == u'\n') ++i;
    } else if (c == u'\n') {
      out += u"\"+CHR(10)+\"";
    } else if (c == u'"') {
      out += u"<#DBL>";
    } else if (c == u'\t') {
      out += u"<#TAB>";
    } else {
      out += c;
    }
  }
  return out + u"\"";
}

std::u16string decimal(std::int64_t value) {
  // to_string yields only ASCII digits and a minus sign, so widening each char to char16_t keeps
  // the text exact.
  std::string digits = std::to_string(value);
  return std::u16string(digits.begin(), digits.end());
}

}  // namespace vesk::recorder

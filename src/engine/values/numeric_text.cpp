// The numeric text test shared by the evaluator and the built-in dispatch.
#include "engine/values/numeric_text.h"

#include <cmath>

#include "engine/values/conversion.h"
#include "engine/values/expression.h"
#include "support/text.h"

namespace vesk {

std::optional<double> numeric_text_value(std::u16string_view text, NumericTextMode mode) {
  if (!mode.keep_blanks) text = trim_blanks(text);
  if (text.size() > 64) return std::nullopt;
  if (text.size() > 32 && text.substr(0, 32).find(u'.') == std::u16string_view::npos) return std::nullopt;
  if (text.empty()) return std::nullopt;
  if (text[0] == u'$') {
    double v = text.size() > 1 ? read_number(text) : k_unreadable_number;
    if (v == k_unreadable_number) return std::nullopt;
    return v;
  }
  for (char16_t c : text)
    if (!((c >= u'0' && c <= u'9') || c == u'+' || c == u'-' || c == u'.' || c == u'E' || c == u'e')) return std::nullopt;
  if (text == u"e" || text == u"E" || text == u"-" || text == u"+" || text == u".") return std::nullopt;
  if (mode.strict) {
    for (size_t i = 0; i < text.size(); ++i) {
      if (text[i] != u'E' && text[i] != u'e') continue;
      if (i + 1 >= text.size() || (text[i + 1] != u'+' && text[i + 1] != u'-')) return std::nullopt;
    }
  }
  // The number reader takes the sentinel's own text as that number.
  double v = read_number(text);
  if (v == k_unreadable_number && text != u"-2100000000") return std::nullopt;
  return v;
}

bool is_numeric_text(std::u16string_view text, NumericTextMode mode) {
  return numeric_text_value(text, mode).has_value();
}

bool is_numeric_value(const Value& value, NumericTextMode mode) {
  switch (value.type()) {
    case VarType::String:
      return is_numeric_text(value.as_string(), mode);
    case VarType::R8:
      return std::isfinite(value.as_r8());
    case VarType::R4:
      return std::isfinite(value.as_r4());
    case VarType::Bool:  // its text is "True" or "False"
    case VarType::Empty:
      return false;
    case VarType::Date:
    case VarType::AnsiString: {
      Converted<std::u16string> text = to_text(value);
      return text.ok() && is_numeric_text(*text, mode);
    }
    default:
      // Integers and currency always have numeric text; the other kinds
      // (Null, Error, objects, arrays) have none.
      return value.is_numeric_kind();
  }
}

}  // namespace vesk

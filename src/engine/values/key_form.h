// The form in which hash table keys are compared: two keys are one key when
// their compared forms are equal. The form has a unit for each unit of the
// key: the unit upper-cased unless keys are case-sensitive, and a surrogate
// without its pair as U+FFFD (keys have always been compared as UTF-8 text,
// in which such a unit has no form of its own). The table's hash and its
// comparison of keys both read the form here, unit by unit, so that no
// text is made for a look-up.
#pragma once

#include <cstddef>
#include <string_view>

#include "support/unicode_case.h"

namespace vesk {

// The unit of [key]'s compared form at [i]; [fold]: keys ignore case.
[[gnu::always_inline]] inline char16_t compared_key_unit(std::u16string_view key, size_t i, bool fold) {
  char16_t c = key[i];
  if (c < 0x80) return fold && c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 32) : c;
  if (c >= 0xD800 && c <= 0xDFFF) {
    // A pair is a high unit followed by a low one; the units of a pair
    // never change case.
    bool paired = c <= 0xDBFF ? i + 1 < key.size() && key[i + 1] >= 0xDC00 && key[i + 1] <= 0xDFFF
                              : i > 0 && key[i - 1] >= 0xD800 && key[i - 1] <= 0xDBFF;
    return paired ? c : u'\uFFFD';
  }
  return fold ? unicode_upper_beyond_ascii(c) : c;
}

// Two ASCII units of a key, the first in the low half of [pair], in their
// compared form at once: each lower-case letter less 0x20 (a unit below
// 0x80 plus 0x1F reaches bit 7 from "a" on, plus 5 from "{" on).
template <bool Fold>
[[gnu::always_inline]] inline uint32_t compared_ascii_pair(uint32_t pair) {
  if (!Fold) return pair;
  uint32_t letters = (pair + 0x001F001Fu) & ~(pair + 0x00050005u) & 0x00800080u;
  return pair - (letters >> 2);
}

// True when [a] and [b] have the same compared form.
[[gnu::always_inline]] inline bool same_compared_key(std::u16string_view a, std::u16string_view b, bool fold) {
  if (a.size() != b.size()) return false;
  // The same units make the same form (the common case: a key found).
  size_t i = 0;
  while (i < a.size() && a[i] == b[i]) ++i;
  if (i == a.size()) return true;
  // The unit before the first difference may be a high surrogate whose
  // pair differs.
  for (i = i > 0 ? i - 1 : 0; i < a.size(); ++i)
    if (compared_key_unit(a, i, fold) != compared_key_unit(b, i, fold)) return false;
  return true;
}

}  // namespace vesk

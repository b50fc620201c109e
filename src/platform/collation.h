// The text order of the system's sort keys, written out so that a POSIX build
// orders texts as Windows does and the Win32 tests can check it against the
// system's own comparison.
#pragma once

#include <string>
#include <string_view>

namespace vesk::platform {

enum class CollationLocale { english, japanese };

// The sort key of [text] in the system's layout: primary weights, diacritic
// weights, case weights, the extra weights of kana and the positions of
// hyphens, apostrophes and controls, each level ended by 0x01 and the key by
// 0x00. Texts compare as their keys do, byte by byte.
std::string collation_key(std::u16string_view text, CollationLocale locale);

// -1, 0 or 1 as [a] sorts before, with or after [b]: letter case, diacritics,
// kana type and width all count, and a hyphen or apostrophe counts only
// where everything else is equal.
int collate(std::u16string_view a, std::u16string_view b, CollationLocale locale);

}  // namespace vesk::platform

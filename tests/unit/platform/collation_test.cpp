// The portable text order (platform/collation.h). Natively: the order rules
// a script sees. On Windows (in practice Wine) the same table is checked
// against the system's own comparison, CompareStringW, for every character
// and for short texts that join characters of each kind.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/collation.h"
#include "platform/platform.h"
#ifdef _WIN32
#include <windows.h>
#endif

namespace vesk::platform {
namespace {

constexpr CollationLocale en = CollationLocale::english, ja = CollationLocale::japanese;

// Each text sorts before the next one.
void expect_ascending(const std::vector<std::u16string>& texts, CollationLocale locale) {
  for (size_t i = 1; i < texts.size(); ++i) {
    EXPECT_EQ(collate(texts[i - 1], texts[i], locale), -1) << i;
    EXPECT_EQ(collate(texts[i], texts[i - 1], locale), 1) << i;
  }
}

TEST(Collation, LettersWithDiacriticsSortBesideTheirBaseLetter) {
  // Code unit order would put every accented letter after "z".
  expect_ascending({u"a", u"\u00E4", u"ab", u"\u00E4b", u"b", u"\u00E9", u"\u00FC", u"z"}, en);
  expect_ascending({u"A", u"\u00C4", u"B", u"Z"}, en);
  expect_ascending({u"e", u"\u00E9", u"\u00E8", u"f"}, en);
}

TEST(Collation, CaseCountsOnlyWhereTheLettersAreEqual) {
  expect_ascending({u"a", u"A", u"ab", u"Ab", u"b", u"B"}, en);
  EXPECT_EQ(collate(u"ABC", u"ABC", en), 0);
  EXPECT_EQ(collate(u"abc", u"ABC", en), -1);
}

TEST(Collation, DigitsAndPunctuationComeBeforeLetters) {
  expect_ascending({u" ", u"!", u"1", u"10", u"2", u"9", u"a"}, en);
}

TEST(Collation, HyphenAndApostropheCountOnlyWhenAllElseIsEqual) {
  expect_ascending({u"coop", u"co-op", u"cop"}, en);
  expect_ascending({u"cant", u"can't", u"cat"}, en);
}

TEST(Collation, ExpansionsAndCombiningMarks) {
  // A ligature sorts as its letters, a combining mark as the accented letter.
  EXPECT_EQ(collate(u"\u00DF", u"ss", en), 0);
  EXPECT_EQ(collate(u"\u00E6", u"ae", en), 0);
  EXPECT_EQ(collate(u"a\u0301", u"\u00E1", en), 0);
  expect_ascending({u"ad", u"\u00E6", u"af"}, en);
}

TEST(Collation, IgnorableCharactersAreLeftOut) {
  EXPECT_EQ(collate(u"ab", u"a\u00ADb", en), 0);  // soft hyphen
  EXPECT_EQ(collate(std::u16string(u"a\0b", 3), u"ab", en), 0);
}

TEST(Collation, KanaSortByTheirSoundThenBySizeTypeAndWidth) {
  // Every form of one sound before the next sound; among them half-width
  // katakana, katakana, hiragana; a voiced kana after the unvoiced one.
  expect_ascending({u"\uFF71", u"\u30A2", u"\u3042", u"\u3044", u"\u304B", u"\u304C", u"\u30AB\u3042"}, en);
  // A small kana before the large one.
  expect_ascending({u"\u30A1", u"\u3041", u"\u3042", u"\u3044"}, en);
  // A combining voiced mark is a diacritic of the kana before it.
  EXPECT_EQ(collate(u"\u304B\u3099", u"\u304B", en), 1);
}

TEST(Collation, KanjiSortByReadingInJapaneseOnly) {
  // 二 (ni), 五 (go), 日 (nichi), 月 (getsu): in English by code unit, in
  // Japanese by reading.
  expect_ascending({u"\u4E8C", u"\u4E94", u"\u65E5", u"\u6708"}, en);
  expect_ascending({u"\u6708", u"\u4E94", u"\u4E8C", u"\u65E5"}, ja);
  // Latin letters sort the same in both.
  expect_ascending({u"a", u"\u00E4", u"b"}, ja);
}

TEST(Collation, EveryUnitHasAPlaceAndLongTextsCompare) {
  // Lone surrogates and the private use area too: no unit is left unordered.
  for (char16_t c : {u'\xD800', u'\xDFFF', u'\xE000', u'\xF8FF'}) {
    EXPECT_EQ(collate(std::u16string(1, c), std::u16string(1, c), en), 0);
    EXPECT_EQ(collate(u"a", std::u16string(1, c), en), -1);
  }
  expect_ascending({u"\uE000", u"\uE001", u"\uE0FF", u"\uE100", u"\uF8FF"}, en);
  std::u16string long_text(100000, u'a');
  EXPECT_EQ(collate(long_text, long_text + u"-", en), -1);
  EXPECT_EQ(collate(long_text + u"\u00E4", long_text + u"b", en), -1);
}

#ifdef _WIN32

// Characters whose key depends on the one before them (the long vowel mark
// and the iteration marks repeat its sound) and characters whose recorded
// key could not be split into levels: the table has no rule for either.
bool outside_the_table(char16_t c) {
  std::string key = collation_key(std::u16string(1, c), en);
  return key.size() >= 2 && static_cast<uint8_t>(key[0]) == 0xFF;
}

int system_order(LCID lcid, const std::u16string& a, const std::u16string& b) {
  return CompareStringW(lcid, 0, reinterpret_cast<const wchar_t*>(a.data()), static_cast<int>(a.size()),
                        reinterpret_cast<const wchar_t*>(b.data()), static_cast<int>(b.size())) -
         CSTR_EQUAL;
}

// Sorts [texts] by the table and checks that the system orders each
// neighbouring pair the same way, which for an order means all pairs.
void expect_system_agrees(std::vector<std::u16string> texts, CollationLocale locale, LCID lcid) {
  std::stable_sort(texts.begin(), texts.end(),
                   [&](const auto& a, const auto& b) { return collate(a, b, locale) < 0; });
  int differing = 0;
  for (size_t i = 1; i < texts.size(); ++i) {
    int table = collate(texts[i - 1], texts[i], locale), system = system_order(lcid, texts[i - 1], texts[i]);
    if (table != system && ++differing <= 10) {
      std::string units;
      for (const auto* t : {&texts[i - 1], &texts[i]})
        for (char16_t c : *t) units += " " + std::to_string(static_cast<unsigned>(c));
      ADD_FAILURE() << "units" << units << ": table " << table << ", system " << system;
    }
  }
  EXPECT_EQ(differing, 0);
}

std::vector<std::u16string> single_characters() {
  std::vector<std::u16string> texts;
  for (unsigned c = 0; c <= 0xFFFF; ++c)
    if ((c < 0xD800 || c > 0xDFFF) && !outside_the_table(static_cast<char16_t>(c)))
      texts.emplace_back(1, static_cast<char16_t>(c));
  return texts;
}

// Two- and three-character texts of characters of each kind: letters with
// and without diacritics and case, combining marks, hyphen, apostrophe,
// controls, ignorables, digits, expansions, kana of each type, width and
// size, kanji, Hangul, the private use area, other scripts.
std::vector<std::u16string> joined_texts() {
  const std::u16string sample =
      u"abAz\u00E4\u00C4\u00E1\u0301\u0308-' !19\u00DF\u00E6\u3042\u30A2\u3041\uFF71\u304B\u304C\u3099\u4E00"
      u"\u4E8C\uAC00\uE000\u0001\u00AD\u200B\u0430\u05D0\u0E01\uFF21\uFF41\u2460\u00BD_~";
  std::vector<std::u16string> texts;
  for (char16_t x : sample)
    for (char16_t y : sample) {
      texts.push_back({x, y});
      texts.push_back({u'a', x, y});
      texts.push_back({x, u'\u3042', y});
    }
  return texts;
}

TEST(CollationOnWindows, EveryCharacterSortsAsTheSystemSortsIt) {
  expect_system_agrees(single_characters(), en, 0x0409);
  expect_system_agrees(single_characters(), ja, 0x0411);
}

TEST(CollationOnWindows, JoinedCharactersSortAsTheSystemSortsThem) {
  expect_system_agrees(joined_texts(), en, 0x0409);
  expect_system_agrees(joined_texts(), ja, 0x0411);
}

TEST(CollationOnWindows, ThePlatformComparesInTheUsersLocale) {
  EXPECT_EQ(compare_text(u"\u00E4", u"b"), -1);
  EXPECT_EQ(compare_text(u"z", u"\u00E4"), 1);
  EXPECT_EQ(compare_text(u"abc", u"abc"), 0);
}

#else

TEST(Collation, ThePlatformComparesInTheLocalesLanguage) {
  EXPECT_EQ(compare_text(u"\u00E4", u"b"), -1);
  EXPECT_EQ(compare_text(u"z", u"\u00E4"), 1);
}

#endif

}  // namespace
}  // namespace vesk::platform

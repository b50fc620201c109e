// The number reader's shortcut for short decimal texts against its general
// reading, and the numeric text test built on it.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>

#include "engine/values/expression.h"
#include "engine/values/numeric_text.h"
#include "support/utf.h"

namespace vesk {
namespace {

// Bit for bit, so that -0 and 0 differ.
void expect_same_reading(const std::u16string& text) {
  // read_number may answer by its shortcut, while read_number_general is the reading it must match
  // for the same text, compared bit for bit.
  double fast = read_number(text);
  double general = read_number_general(text);
  EXPECT_EQ(std::bit_cast<uint64_t>(fast), std::bit_cast<uint64_t>(general)) << utf16_to_utf8(text);
}

// Every whole number from 0 to 200000, bare and with each sign, so every digit count from one to
// six meets both readings.
TEST(NumberReading, EveryWholeNumberTextInARange) {
  for (int i = 0; i <= 200000; ++i) {
    std::u16string text = utf8_to_utf16(std::to_string(i));
    expect_same_reading(text);
    expect_same_reading(u"-" + text);
    expect_same_reading(u"+" + text);
  }
}

// A fixed seed keeps runs repeatable; each text has 1 to 17 random digits, so many lengths and
// leading zeros are met.
TEST(NumberReading, FractionsOfEveryLengthAndPlace) {
  std::mt19937_64 random(20261214);
  for (int n = 0; n < 300000; ++n) {
    int digits = 1 + static_cast<int>(random() % 17);
    std::string text;
    for (int d = 0; d < digits; ++d) text.push_back(static_cast<char>('0' + random() % 10));
    // The point goes at 0 to size+1, and only size+1 leaves it out: with 3 digits, 3 gives "123."
    // and 4 gives "123".
    size_t point = random() % (text.size() + 2);
    if (point <= text.size()) text.insert(point, ".");
    // Cases 2 and 3 both fall to default, so about half the texts get no sign.
    switch (random() % 4) {
      case 0: text.insert(0, "-"); break;
      case 1: text.insert(0, "+"); break;
      default: break;
    }
    expect_same_reading(utf8_to_utf16(text));
  }
}

// Ties and near-ties of the division: fractions whose exact value lies
// close to the middle between two doubles.
TEST(NumberReading, HardFractions) {
  // Fractions such as 0.1 have no exact double, so a reading that divides must round just as the
  // general one does.
  for (const char16_t* text : {u"0.1", u"0.2", u"0.3", u"0.7", u"1.1", u"2.675", u"1.005", u"0.000000000000001",
                               u"999999999999999", u"99999999999999.9", u"0.999999999999999", u"9007199254740.993",
                               u"4503599627370.497", u"123456789012.345", u"0.000123456789012", u"8.589973e9"})
    expect_same_reading(text);
}

// Signs alone, exponents, blanks, a full-width digit and long digit runs; both readings must still
// agree on each.
TEST(NumberReading, TextsTheShortcutLeavesToTheGeneralReading) {
  for (const char16_t* text :
       {u"", u"-", u"+", u".", u"-.", u"+-1", u"--1", u"1-", u"1..2", u"1.2.3", u"1E5", u"1e-5", u"-0", u"-0.0",
        u"+0", u".5", u"5.", u"-.5", u"0000000000000001", u"1234567890123456", u"12345678901234567",
        u"0.0000000000000001", u"1 2", u" 1", u"1 ", u"\uFF11", u"$10", u"-2100000000", u"1e400", u"1,5"})
    expect_same_reading(text);
  // Equality alone would not tell -0 from 0, so its sign bit is checked.
  EXPECT_TRUE(std::signbit(read_number(u"-0")));
  EXPECT_EQ(read_number(u"-2100000000"), k_unreadable_number);
  EXPECT_EQ(read_number(u"\uFF11"), k_unreadable_number);
  EXPECT_EQ(read_number(u"1 "), k_unreadable_number);
}

TEST(NumericText, ValueAndTestAgree) {
  // By the cases below, the second flag makes "1e5" fail while "1e+5" and "$ff" (255) pass;
  // setting both also refuses surrounding blanks.
  NumericTextMode loose{false, false}, strict{false, true}, kept{true, true};
  EXPECT_EQ(numeric_text_value(u"  12.5 ", loose), 12.5);
  EXPECT_FALSE(numeric_text_value(u"  12.5 ", kept));
  // read_number refuses this text, yet the numeric text value still reads it.
  EXPECT_EQ(numeric_text_value(u"-2100000000", loose), -2100000000.0);
  EXPECT_TRUE(is_numeric_text(u"-2100000000", loose));
  EXPECT_EQ(numeric_text_value(u"1e5", loose), 100000.0);
  EXPECT_FALSE(numeric_text_value(u"1e5", strict));
  EXPECT_EQ(numeric_text_value(u"1e+5", strict), 100000.0);
  EXPECT_EQ(numeric_text_value(u"$ff", strict), 255.0);
  // A "$" with no hex digit after it, or with a non-hex one, gives no value.
  EXPECT_FALSE(numeric_text_value(u"$", strict));
  EXPECT_FALSE(numeric_text_value(u"$G", strict));
  EXPECT_FALSE(numeric_text_value(u".", loose));
  EXPECT_FALSE(numeric_text_value(u"1,5", loose));
  // The loose mode takes the blanks around "-0", and the sign survives their removal.
  EXPECT_TRUE(std::signbit(*numeric_text_value(u" -0 ", loose)));
}

}  // namespace
}  // namespace vesk

// Formula rules: a formula over the date and time words, computed by the
// arithmetic calculator for a given minute.
//
// Before computing, "YMDNN" becomes the minutes since 2000-01-01 00:00, then
// "YY" the year, "MM" the month, "DD" the day, "HH" the hour, "NN" the
// minute and "WW" the weekday (0 = Sunday), each as a whole number. The
// words are replaced in that order, so "YMDNN" is never broken up by the
// shorter words inside it; letters are compared without case, as the
// calculator reads them. A formula fires when its value is exactly 1.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "app/schedule/clock_time.h"

namespace vesk::schedule {

// A formula split once into text pieces and the words to put between them,
// so that each minute costs one concatenation and one calculation.
class Formula {
 public:
  enum class Word { None, MinutesSince2000, Year, Month, Day, Hour, Minute, Weekday };

  // Splits [text]; false from valid() when it holds a character that no
  // formula can hold (anything outside ASCII but the full-width blank).
  explicit Formula(std::u16string_view text);

  bool valid() const { return m_valid; }

  // The text the calculator computes at minute [t].
  std::string text_at(const ClockTime& t) const;

 private:
  struct Piece {
    std::string text;  // used when word is None
    Word word = Word::None;
  };
  std::vector<Piece> m_pieces;
  bool m_valid = true;
};

// The outcome of a formula at one minute: its value, or the reason it could
// not be computed (error non-empty).
struct FormulaValue {
  double value = 0;
  std::u16string error;
};

FormulaValue compute(const Formula& formula, const ClockTime& t);

}  // namespace vesk::schedule

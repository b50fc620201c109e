// Formula rules: replacing the date and time words, then the calculator.
#include "app/schedule/schedule_formula.h"

#include <utility>

#include "builtins/calculator/calculator.h"
#include "support/messages.h"
#include "support/text.h"
#include "support/utf.h"

namespace vesk::schedule {
namespace {

struct WordName {
  std::string_view name;
  Formula::Word word;
};

// In the order of replacement: the long word first.
constexpr WordName k_words[] = {
    {"YMDNN", Formula::Word::MinutesSince2000}, {"YY", Formula::Word::Year},   {"MM", Formula::Word::Month},
    {"DD", Formula::Word::Day},                 {"HH", Formula::Word::Hour},   {"NN", Formula::Word::Minute},
    {"WW", Formula::Word::Weekday},
};

char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

bool word_at(const std::string& text, size_t at, std::string_view word) {
  if (at + word.size() > text.size()) return false;
  for (size_t i = 0; i < word.size(); ++i)
    if (upper(text[at + i]) != word[i]) return false;
  return true;
}

int64_t word_value(Formula::Word word, const ClockTime& t) {
  switch (word) {
    case Formula::Word::MinutesSince2000: return minutes_since_2000(t);
    case Formula::Word::Year: return t.year;
    case Formula::Word::Month: return t.month;
    case Formula::Word::Day: return t.day;
    case Formula::Word::Hour: return t.hour;
    case Formula::Word::Minute: return t.minute;
    case Formula::Word::Weekday: return t.weekday;
    case Formula::Word::None: break;
  }
  return 0;
}

}  // namespace

Formula::Formula(std::u16string_view text) {
  std::string narrow;
  for (char16_t c : text) {
    if (c == k_full_width_blank) c = u' ';
    if (c >= 0x80) m_valid = false;
    narrow.push_back(static_cast<char>(c & 0x7F));
  }
  m_pieces.push_back({std::move(narrow), Word::None});
  // Each word splits the text pieces left by the words before it; the
  // numbers put in later hold no letters, so no word can form across them.
  for (const WordName& w : k_words) {
    std::vector<Piece> split;
    for (Piece& piece : m_pieces) {
      if (piece.word != Word::None) {
        split.push_back(std::move(piece));
        continue;
      }
      size_t start = 0;
      for (size_t i = 0; i < piece.text.size();) {
        if (!word_at(piece.text, i, w.name)) {
          ++i;
          continue;
        }
        if (i > start) split.push_back({piece.text.substr(start, i - start), Word::None});
        split.push_back({{}, w.word});
        i += w.name.size();
        start = i;
      }
      if (start < piece.text.size()) split.push_back({piece.text.substr(start), Word::None});
    }
    m_pieces = std::move(split);
  }
}

std::string Formula::text_at(const ClockTime& t) const {
  std::string text;
  for (const Piece& piece : m_pieces)
    text += piece.word == Word::None ? piece.text : std::to_string(word_value(piece.word, t));
  return text;
}

FormulaValue compute(const Formula& formula, const ClockTime& t) {
  if (!formula.valid()) return {0, message(MessageId::ScheduleEquationStrange)};
  Calculation c = calculate_with_error(formula.text_at(t));
  if (!c.error.empty()) return {0, utf8_to_utf16(c.error)};
  // A number the calculator cannot read gives its failure value alone.
  if (c.value == k_calculation_failed) return {0, message(MessageId::ScheduleEquationStrange)};
  return {c.value, {}};
}

}  // namespace vesk::schedule

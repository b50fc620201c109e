// Reading timer rule texts into typed rules, and evaluating them.
#include "app/schedule/schedule_rule.h"

#include <optional>
#include <utility>
#include <vector>

#include "support/messages.h"
#include "support/text.h"

namespace vesk::schedule {
namespace {

// A word of a rule in its two languages.
struct RuleWord {
  // The Japanese form must match exactly, once digits are normalised.
  std::u16string_view japanese;
  // The English form is compared without regard to ASCII case, so "starts", "Starts" and "STARTS"
  // all match.
  std::u16string_view english;
};

constexpr RuleWord k_none{u"設定なし", u"NONE"};
constexpr RuleWord k_start_up{u"起動時", u"STARTS"};
constexpr RuleWord k_used{u"済み", u"EXPIRY"};
// The one-shot words carry their leading colon, so cutting ":ONESHOT" from "20270101
// 09:00:ONESHOT" leaves just the date and time.
constexpr RuleWord k_one_shot{u":一回", u":ONESHOT"};
constexpr RuleWord k_every_minutes{u"分毎", u"MIN"};
constexpr RuleWord k_every_hours{u"時間毎", u"H"};
// Matched without regard to case; compose_rule writes it as "win:".
constexpr std::u16string_view k_window_prefix = u"WIN:";

struct PeriodWord {
  RuleWord word;
  Period period;
};
// Kept in the order of the Period enum (Daily, Weekly, Monthly), since compose_rule indexes this
// array by the enum's value.
constexpr PeriodWord k_periods[] = {
    {{u"毎日", u"DAY"}, Period::Daily},
    {{u"毎週", u"WEEK"}, Period::Weekly},
    {{u"毎月", u"MONTH"}, Period::Monthly},
};

// Sunday first, as weekdays count.
constexpr RuleWord k_weekdays[] = {
    {u"日", u"SUN"}, {u"月", u"MON"}, {u"火", u"TUE"}, {u"水", u"WED"},
    {u"木", u"THU"}, {u"金", u"FRI"}, {u"土", u"SAT"},
};

constexpr bool is_digit(char16_t c) { return c >= u'0' && c <= u'9'; }

// Which language [text] is in when it is [word]; nothing when it is not.
std::optional<bool> matches(std::u16string_view text, const RuleWord& word) {
  // The optional answers two things at once: whether the word matched, and if so in which
  // language, which parse_rule stores so the rule can be written back in that language.
  if (text == word.japanese) return true;
  if (ascii_iequals(text, word.english)) return false;
  return std::nullopt;
}

// As matches, for [word] at the end of [text].
std::optional<bool> ends_with_word(std::u16string_view text, const RuleWord& word) {
  // Only the tail of [text] is compared, e.g. "5min" matches "MIN" and leaves "5" before it.
  if (ends_with(text, word.japanese)) return true;
  if (text.size() >= word.english.size() && ascii_iequals(text.substr(text.size() - word.english.size()), word.english))
    return false;
  return std::nullopt;
}

// A whole number of at most [max_digits] digits, or nothing.
std::optional<int> whole_number(std::u16string_view text, size_t max_digits = 4) {
  // The default of four digits keeps the value well inside int; callers pass 2, 3 or 8 for their
  // fields, and signs or blanks make the text unreadable.
  if (text.empty() || text.size() > max_digits) return std::nullopt;
  int n = 0;
  for (char16_t c : text) {
    if (!is_digit(c)) return std::nullopt;
    n = n * 10 + (c - u'0');
  }
  return n;
}

// Full-width digits become ASCII digits; the rest stays.
std::u16string normalise_digits(std::u16string_view text) {
  // Each full-width digit is one UTF-16 unit, like its ASCII counterpart, so the length and every
  // offset stay the same; parse_rule relies on this when it cuts the window prefix from the
  // unnormalised text.
  std::u16string out(text);
  for (char16_t& c : out)
    if (c >= u'０' && c <= u'９') c = static_cast<char16_t>(u'0' + (c - u'０'));
  return out;
}

// The text split at blanks and colons, and between digits and other
// characters, so "12:30毎月15" reads as "12", "30", "毎月", "15".
std::vector<std::u16string_view> time_parts(std::u16string_view text) {
  std::vector<std::u16string_view> parts;
  size_t start = 0;
  // A run is added only when it is not empty, so two separators in a row, or one at either end,
  // give no empty part.
  auto flush = [&](size_t end) {
    if (end > start) parts.push_back(text.substr(start, end - start));
  };
  for (size_t i = 0; i < text.size(); ++i) {
    if (is_blank(text[i]) || text[i] == u':') {
      flush(i);
      start = i + 1;
    } else if (i > start && is_digit(text[i]) != is_digit(text[i - 1])) {
      // A change between digit and non-digit starts a new part without dropping a character, e.g.
      // "毎月15" becomes "毎月" and "15".
      flush(i);
      start = i;
    }
  }
  flush(text.size());
  return parts;
}

// Everything read so far is kept, including the text, so fires can name the rule in its error.
ScheduleRule unreadable(ScheduleRule rule) {
  rule.kind = RuleKind::Unreadable;
  return rule;
}

// Hours 0 to 23 and minutes 0 to 59, so "24:00" and "12:60" are refused.
bool valid_time(int hour, int minute) { return hour >= 0 && hour < 24 && minute >= 0 && minute < 60; }

std::optional<ScheduleRule> interval_rule(std::u16string_view text, ScheduleRule rule) {
  // Minutes are tried before hours; neither word ends with the other, so at most one can match.
  for (auto [word, kind] : {std::pair{k_every_minutes, RuleKind::IntervalMinutes},
                            std::pair{k_every_hours, RuleKind::IntervalHours}}) {
    std::optional<bool> japanese = ends_with_word(text, word);
    if (!japanese) continue;
    size_t length = *japanese ? word.japanese.size() : word.english.size();
    // The count is what stands before the word, blanks trimmed, in at most three digits: "15 min"
    // gives 15, while "1000min" gives nothing.
    std::optional<int> every = whole_number(trim_blanks(text.substr(0, text.size() - length)), 3);
    // A zero or unreadable count returns at once rather than trying hours, and parse_rule goes on
    // to its later checks; "0min" has no colon and so becomes a formula.
    if (!every || *every == 0) return std::nullopt;
    rule.kind = kind;
    rule.japanese = *japanese;
    rule.every = *every;
    return rule;
  }
  return std::nullopt;
}

// "YYYYMMDD hh:nn" before the one-shot word.
ScheduleRule one_shot_rule(std::u16string_view when, ScheduleRule rule) {
  rule.kind = RuleKind::OneShot;
  std::vector<std::u16string_view> parts = time_parts(when);
  // There must be exactly a date, an hour and a minute, with the date in eight digits: "20270101
  // 09:00" splits into "20270101", "09" and "00".
  if (parts.size() != 3 || parts[0].size() != 8) return unreadable(std::move(rule));
  std::optional<int> date = whole_number(parts[0], 8);
  std::optional<int> hour = whole_number(parts[1], 2), minute = whole_number(parts[2], 2);
  if (!date || !hour || !minute || !valid_time(*hour, *minute)) return unreadable(std::move(rule));
  // For example, 20270101 splits into year 2027, month 1 and day 1.
  int year = *date / 10000, month = *date / 100 % 100, day = *date % 100;
  rule.at = clock_time(year, month, day, *hour, *minute);
  // A date that carried over (February 30) names no day.
  if (rule.at.month != month || rule.at.day != day) return unreadable(std::move(rule));
  return rule;
}

// "hh:nn", then a period word and its weekday or day of the month.
ScheduleRule time_rule(std::u16string_view text, ScheduleRule rule) {
  rule.kind = RuleKind::Time;
  std::vector<std::u16string_view> parts = time_parts(text);
  // Two parts are a bare time, three add a period word, and four add a weekday or day after it.
  if (parts.size() < 2 || parts.size() > 4) return unreadable(std::move(rule));
  std::optional<int> hour = whole_number(parts[0], 2), minute = whole_number(parts[1], 2);
  if (!hour || !minute || !valid_time(*hour, *minute)) return unreadable(std::move(rule));
  rule.at.hour = *hour;
  rule.at.minute = *minute;
  // A bare time leaves period at Daily.
  if (parts.size() == 2) return rule;
  const PeriodWord* period = nullptr;
  // The loop does not break; a later match would win, but matches compares exactly and the three
  // period words differ.
  for (const PeriodWord& p : k_periods)
    if (std::optional<bool> japanese = matches(parts[2], p.word)) {
      period = &p;
      rule.japanese = *japanese;
    }
  if (!period) return unreadable(std::move(rule));
  rule.period = period->period;
  // A daily rule takes nothing after its word, so "08:30 Day Mon" is unreadable.
  if (period->period == Period::Daily) return parts.size() == 3 ? rule : unreadable(std::move(rule));
  if (parts.size() != 4) return unreadable(std::move(rule));
  if (period->period == Period::Monthly) {
    std::optional<int> day = whole_number(parts[3], 2);
    // Any day from 1 to 31 is accepted whatever the month; because fires compares t.day, a rule
    // for day 31 fires only in months that reach it.
    if (!day || *day < 1 || *day > 31) return unreadable(std::move(rule));
    rule.at.day = *day;
    return rule;
  }
  // Index 0 is Sunday, following k_weekdays, and that index is what rule.at.weekday holds and
  // fires compares.
  for (int weekday = 0; weekday < 7; ++weekday)
    if (matches(parts[3], k_weekdays[weekday])) {
      rule.at.weekday = weekday;
      return rule;
    }
  return unreadable(std::move(rule));
}

// "win:" title part ":" class. A title may hold colons; the class, as
// window classes go, does not, so the last colon divides them.
ScheduleRule window_rule(std::u16string_view rest, ScheduleRule rule) {
  rule.kind = RuleKind::Window;
  // With no colon, rfind gives npos, so the substr keeps the whole rest as the title and the class
  // stays empty, which matches any class.
  size_t colon = rest.rfind(u':');
  rule.title = std::u16string(rest.substr(0, colon));
  if (colon != std::u16string_view::npos) rule.window_class = std::u16string(rest.substr(colon + 1));
  return rule;
}

}  // namespace

// The checks run in a fixed order, and the first one that takes the text wins: the none, start-up
// and used words, then the window prefix, intervals and one-shots, then colon-free text as a
// formula, and the rest as a time rule.
ScheduleRule parse_rule(std::u16string_view original) {
  ScheduleRule rule;
  // The text as given, untrimmed, is kept for writing back and for error reports.
  rule.text = std::u16string(original);
  std::u16string normal = normalise_digits(trim_blanks(original));
  std::u16string_view text = normal;
  // Empty or blank text keeps the default kind None, just like "設定なし".
  if (text.empty()) return rule;
  if (std::optional<bool> japanese = matches(text, k_none)) {
    rule.japanese = *japanese;
    return rule;
  }
  for (auto [word, kind] : {std::pair{k_start_up, RuleKind::StartUp}, std::pair{k_used, RuleKind::Used}})
    if (std::optional<bool> japanese = matches(text, word)) {
      rule.kind = kind;
      rule.japanese = *japanese;
      return rule;
    }
  if (ascii_istarts_with(text, k_window_prefix))
    return window_rule(trim_blanks(original).substr(k_window_prefix.size()), std::move(rule));
  if (std::optional<ScheduleRule> interval = interval_rule(text, rule)) return std::move(*interval);
  if (std::optional<bool> japanese = ends_with_word(text, k_one_shot)) {
    rule.japanese = *japanese;
    size_t length = *japanese ? k_one_shot.japanese.size() : k_one_shot.english.size();
    return one_shot_rule(text.substr(0, text.size() - length), std::move(rule));
  }
  // Every remaining time form needs a colon, so colon-free text is taken as a formula; its errors
  // show only when fires computes it.
  if (text.find(u':') == std::u16string_view::npos) {
    rule.kind = RuleKind::Formula;
    rule.formula = std::make_shared<const Formula>(text);
    return rule;
  }
  return time_rule(text, std::move(rule));
}

RuleCheck fires(const ScheduleRule& rule, const ClockTime& t) {
  switch (rule.kind) {
    case RuleKind::None:
    case RuleKind::StartUp:
    case RuleKind::Used:
    case RuleKind::Window:
      return {};
    case RuleKind::IntervalMinutes:
      // Fires when the minute is a multiple of the count: every 15 fires at :00, :15, :30 and :45;
      // every 7 fires at :00, :07 … :56 and then :00 again, only four minutes later.
      return {t.minute % rule.every == 0, {}};
    case RuleKind::IntervalHours:
      // Every 5 hours fires at 00:00, 05:00, 10:00, 15:00 and 20:00, then at 00:00 four hours
      // later.
      return {t.minute == 0 && t.hour % rule.every == 0, {}};
    case RuleKind::OneShot:
      return {same_minute(rule.at, t), {}};
    case RuleKind::Formula: {
      FormulaValue v = compute(*rule.formula, t);
      // Only a value of exactly 1 with no error fires; an error is passed on and the rule does not
      // fire.
      return {v.error.empty() && v.value == 1, std::move(v.error)};
    }
    case RuleKind::Time: {
      // Hour and minute are always checked; the period then adds the weekday test or the
      // day-of-month test.
      bool due = t.hour == rule.at.hour && t.minute == rule.at.minute;
      if (rule.period == Period::Weekly) due = due && t.weekday == rule.at.weekday;
      if (rule.period == Period::Monthly) due = due && t.day == rule.at.day;
      return {due, {}};
    }
    case RuleKind::Unreadable:
      // Reported at every evaluation, naming the rule as it was written.
      return {false, message(MessageId::ScheduleRuleWrong, rule.text)};
  }
  return {};
}

std::u16string used_rule_text(const ScheduleRule& rule) {
  // The word follows the language the one-shot was written in, and parse_rule reads it back as
  // RuleKind::Used.
  return std::u16string(rule.japanese ? k_used.japanese : k_used.english);
}

}  // namespace vesk::schedule

namespace vesk::schedule {
namespace {

std::u16string digits(int n, size_t width = 0) {
  // Pads on the left with zeros up to [width]: digits(7, 2) gives "07".
  std::string text = std::to_string(n);
  while (text.size() < width) text.insert(text.begin(), '0');
  return std::u16string(text.begin(), text.end());
}

// Japanese rules write their numbers in full-width digits.
std::u16string full_width(int n) {
  std::u16string text = digits(n);
  // Shifts each ASCII digit into the full-width range: 10 becomes "１０".
  for (char16_t& c : text) c = static_cast<char16_t>(u'０' + (c - u'0'));
  return text;
}

// An English word as people write it: "DAY" → "Day".
std::u16string title_case(std::u16string_view word) {
  std::u16string text(word);
  // Starts at the second character, so the first keeps its case: "WEEK" becomes "Week".
  for (size_t i = 1; i < text.size(); ++i)
    if (text[i] >= u'A' && text[i] <= u'Z') text[i] = static_cast<char16_t>(text[i] + 32);
  return text;
}

std::u16string word(const RuleWord& w, bool japanese) {
  return japanese ? std::u16string(w.japanese) : std::u16string(w.english);
}

// Always two digits each, e.g. 8 and 5 give "08:05", which time_rule reads back.
std::u16string clock_text(const ClockTime& at) { return digits(at.hour, 2) + u":" + digits(at.minute, 2); }

}  // namespace

std::u16string compose_rule(const ScheduleRule& rule, bool japanese) {
  switch (rule.kind) {
    case RuleKind::StartUp: return word(k_start_up, japanese);
    case RuleKind::IntervalMinutes:
      return japanese ? full_width(rule.every) + u"分毎" : digits(rule.every) + u"min";
    case RuleKind::IntervalHours:
      return japanese ? full_width(rule.every) + u"時間毎" : digits(rule.every) + u"h";
    case RuleKind::Time: {
      // This indexing depends on k_periods sharing the Period enum's order.
      const RuleWord& period = k_periods[static_cast<size_t>(rule.period)].word;
      std::u16string text = clock_text(rule.at) + u" " + (japanese ? word(period, true) : title_case(period.english));
      if (rule.period == Period::Weekly) {
        // The modulo keeps the index within the seven weekdays.
        const RuleWord& day = k_weekdays[static_cast<size_t>(rule.at.weekday) % 7];
        text += u" " + (japanese ? word(day, true) : title_case(day.english));
      } else if (rule.period == Period::Monthly) {
        // The day is written in ASCII digits in both languages, and parse_rule reads it either
        // way.
        text += u" " + digits(rule.at.day);
      }
      return text;
    }
    case RuleKind::OneShot:
      // For example, 2027-01-01 09:00 in English gives "20270101 09:00:ONESHOT".
      return digits(rule.at.year, 4) + digits(rule.at.month, 2) + digits(rule.at.day, 2) + u" " +
             clock_text(rule.at) + word(k_one_shot, japanese);
    // The colon is always written, so an empty class gives "win:Report:", which window_rule reads
    // back with the same title and an empty class.
    case RuleKind::Window: return u"win:" + rule.title + u":" + rule.window_class;
    // The text as written, untrimmed.
    case RuleKind::Formula: return rule.text;
    // None, Used and Unreadable give an empty text.
    default: return u"";
  }
}

std::vector<std::u16string> interval_labels(bool japanese) {
  std::vector<std::u16string> labels;
  ScheduleRule rule;
  rule.kind = RuleKind::IntervalMinutes;
  // Every length here is between 1 and 999, so each label parses back as an interval rule.
  for (int minutes : {1, 2, 3, 4, 5, 10, 15, 20, 30}) {
    rule.every = minutes;
    labels.push_back(compose_rule(rule, japanese));
  }
  rule.kind = RuleKind::IntervalHours;
  for (int hours : {1, 2, 3, 4, 6, 8, 12}) {
    rule.every = hours;
    labels.push_back(compose_rule(rule, japanese));
  }
  return labels;
}

}  // namespace vesk::schedule

// The calendar of OLE dates and the text form of a date.
#include "engine/values/date_conversion.h"

#include <cmath>
#include <cstdint>
#include <string>

#include "engine/values/conversion_detail.h"
#include "support/civil_calendar.h"

namespace vesk {

using namespace conversion_detail;

namespace {

// 1899-12-30 counted in days from 1970-01-01.
constexpr int64_t k_epoch_from_1970 = -25569;

// Gregorian rule: 2000 is a leap year, 1900 is not.
bool is_leap_year(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int days_in_month(int year, int month) {
  static constexpr int k_days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // [month] must be 1 to 12; fields_in_range checks the month before it calls this, so the table
  // index stays inside.
  return month == 2 && is_leap_year(year) ? 29 : k_days[month - 1];
}

// [days] counts from 1970-01-01, so callers add k_epoch_from_1970 to an OLE day number first.
void civil_from_days(int64_t days, DateTime& out) {
  CivilDate date = vesk::civil_from_days(days);
  out.year = static_cast<int>(date.year);
  out.month = static_cast<int>(date.month);
  out.day = static_cast<int>(date.day);
}

bool fields_in_range(const DateTime& p) {
  // The month tests come first so that days_in_month only ever sees a valid month.
  return p.month >= 1 && p.month <= 12 && p.day >= 1 && p.day <= days_in_month(p.year, p.month) &&
         p.hour >= 0 && p.hour <= 23 && p.minute >= 0 && p.minute <= 59 && p.second >= 0 &&
         p.second <= 59 && p.millisecond >= 0 && p.millisecond <= 999;
}

void append_number(std::u16string& text, int value, int min_digits = 1) {
  std::string digits = std::to_string(value);
  if (static_cast<int>(digits.size()) < min_digits) text.append(min_digits - digits.size(), u'0');
  text.append(digits.begin(), digits.end());
}

void append_date(std::u16string& text, const DateTime& p, const LocaleFacts& facts) {
  // YearMonthDay gives "yyyy/M/d"; any other order gives "M/d/yyyy".
  bool year_first = facts.date_order == DateOrder::YearMonthDay;
  append_number(text, year_first ? p.year : p.month);
  text.push_back(u'/');
  append_number(text, year_first ? p.month : p.day);
  text.push_back(u'/');
  append_number(text, year_first ? p.day : p.year);
}

void append_time(std::u16string& text, const DateTime& p, const LocaleFacts& facts) {
  int hour = p.hour;
  // Hours 0 and 12 both show as 12, and 13 shows as 1; the designator still looks at the 24-hour
  // value.
  if (facts.twelve_hour_clock) hour = hour % 12 == 0 ? 12 : hour % 12;
  append_number(text, hour);
  text.push_back(u':');
  append_number(text, p.minute, 2);
  text.push_back(u':');
  append_number(text, p.second, 2);
  if (facts.twelve_hour_clock) {
    text.push_back(u' ');
    text.append(p.hour < 12 ? facts.am_designator : facts.pm_designator);
  }
}

}  // namespace

Converted<double> date_from_parts(const DateTime& parts) {
  // The year is checked first, so a year out of range is an overflow even when other fields are
  // also bad.
  if (parts.year < 100 || parts.year > 9999) return ConversionError::Overflow;
  if (!fields_in_range(parts)) return ConversionError::TypeMismatch;
  int64_t days = days_from_civil(parts.year, parts.month, parts.day) - k_epoch_from_1970;
  int64_t milliseconds = ((parts.hour * 60 + parts.minute) * 60 + parts.second) * 1000 + parts.millisecond;
  double time = static_cast<double>(milliseconds) / 86400000.0;
  // Before the epoch the time is subtracted, since the fraction counts forward from midnight: noon
  // of 1899-12-29 is days -1, time 0.5, which gives -1.5.
  return days >= 0 ? static_cast<double>(days) + time : static_cast<double>(days) - time;
}

Converted<DateTime> date_to_parts(double date, bool milliseconds) {
  if (!in_date_range(date)) return ConversionError::Overflow;
  double whole = 0;
  // modf truncates toward zero and keeps the sign: -1.5 gives whole -1, and fabs makes the
  // fraction 0.5.
  double fraction = std::fabs(std::modf(date, &whole));
  int64_t days = static_cast<int64_t>(whole);
  const int64_t units_per_day = milliseconds ? 86400000 : 86400;
  // A fraction of 0.999999999 gives 86399.99991 seconds, which rounds to 86400 and so reaches the
  // branch below.
  int64_t units = std::llround(fraction * static_cast<double>(units_per_day));
  if (units >= units_per_day) {
    // Rounding reached the next midnight; the last day keeps its last unit.
    if (days < static_cast<int64_t>(k_last_date)) {
      ++days;
      units = 0;
    } else {
      units = units_per_day - 1;
    }
  }
  DateTime out;
  civil_from_days(days + k_epoch_from_1970, out);
  // Day 0 (1899-12-30) was a Saturday: (0+6)%7 is 6. C++ % keeps a negative sign, so days -7 gives
  // -1, which becomes 6.
  int64_t weekday = (days + 6) % 7;
  out.weekday = static_cast<int>(weekday < 0 ? weekday + 7 : weekday);
  int64_t seconds = milliseconds ? units / 1000 : units;
  out.millisecond = milliseconds ? static_cast<int>(units % 1000) : 0;
  out.hour = static_cast<int>(seconds / 3600);
  out.minute = static_cast<int>(seconds / 60 % 60);
  out.second = static_cast<int>(seconds % 60);
  return out;
}

Converted<std::u16string> date_to_text(double date, ConversionLocale locale) {
  Converted<DateTime> parts = date_to_parts(date);
  if (!parts) return parts.error();
  const LocaleFacts& facts = locale_facts(locale);
  const DateTime& p = *parts;
  // Only the whole seconds count as time here, because date_to_parts is called without
  // milliseconds.
  bool has_date = !(p.year == 1899 && p.month == 12 && p.day == 30);
  bool has_time = p.hour != 0 || p.minute != 0 || p.second != 0;
  std::u16string text;
  if (has_date) append_date(text, p, facts);
  if (has_date && has_time) text.push_back(u' ');
  // A value with neither part still shows a time: date 0 in English gives "12:00:00 AM".
  if (has_time || !has_date) append_time(text, p, facts);
  return text;
}

}  // namespace vesk

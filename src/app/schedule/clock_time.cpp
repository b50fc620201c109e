// Calendar minutes: day numbers of the Gregorian calendar times 1440.
#include "app/schedule/clock_time.h"

#include "support/civil_calendar.h"

namespace vesk::schedule {
namespace {

constexpr int64_t k_minutes_per_day = 1440;

// Integer division rounded towards minus infinity. floor_div(-1, 1440) is -1, where plain division
// gives 0, so minutes before 2000 fall on the previous day.
int64_t floor_div(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

const int64_t k_epoch_2000 = days_from_civil(2000, 1, 1);

}  // namespace

ClockTime clock_time(int year, int month, int day, int hour, int minute) {
  // A month outside 1..12 moves the year, the rest carries over in minutes.
  int64_t months = static_cast<int64_t>(year) * 12 + (month - 1);
  // For example, year 2023 with month 13 gives months 24288, so y is 2024 and m is 1. Month 0
  // gives 2022 and 12.
  int64_t y = floor_div(months, 12);
  int64_t m = months - y * 12 + 1;
  // Day, hour and minute are not checked: day 32 adds 31 days to the first of the month, and
  // clock_time_from_minutes normalises the total.
  int64_t days = days_from_civil(y, static_cast<unsigned>(m), 1) + (day - 1) - k_epoch_2000;
  return clock_time_from_minutes(days * k_minutes_per_day + static_cast<int64_t>(hour) * 60 + minute);
}

int64_t minutes_since_2000(const ClockTime& t) {
  int64_t days = days_from_civil(t.year, static_cast<unsigned>(t.month), static_cast<unsigned>(t.day));
  return (days - k_epoch_2000) * k_minutes_per_day + t.hour * 60 + t.minute;
}

ClockTime clock_time_from_minutes(int64_t minutes) {
  int64_t days = floor_div(minutes, k_minutes_per_day);
  int64_t in_day = minutes - days * k_minutes_per_day;
  CivilDate c = civil_from_days(days + k_epoch_2000);
  ClockTime t;
  t.year = static_cast<int>(c.year);
  t.month = static_cast<int>(c.month);
  t.day = static_cast<int>(c.day);
  t.hour = static_cast<int>(in_day / 60);
  t.minute = static_cast<int>(in_day % 60);
  // 2000-01-01 was a Saturday.
  int64_t days_into_week = days - floor_div(days, 7) * 7;
  t.weekday = static_cast<int>((days_into_week + 6) % 7);
  return t;
}

}  // namespace vesk::schedule

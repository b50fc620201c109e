// Calendar minutes: days counted from a fixed epoch in the proleptic
// Gregorian calendar, so leap years and month ends need no tables.
#include "app/schedule/clock_time.h"

namespace vesk::schedule {
namespace {

constexpr int64_t k_minutes_per_day = 1440;

// Days from 1970-01-01 to the civil date (months may be out of range only
// after normalise_month).
int64_t days_from_civil(int64_t y, int64_t m, int64_t d) {
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

struct Civil {
  int64_t year, month, day;
};

Civil civil_from_days(int64_t z) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  const int64_t d = doy - (153 * mp + 2) / 5 + 1;
  const int64_t m = mp < 10 ? mp + 3 : mp - 9;
  return {yoe + era * 400 + (m <= 2), m, d};
}

int64_t floor_div(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

const int64_t k_epoch_2000 = days_from_civil(2000, 1, 1);

}  // namespace

ClockTime clock_time(int year, int month, int day, int hour, int minute) {
  // A month outside 1..12 moves the year, the rest carries over in minutes.
  int64_t months = static_cast<int64_t>(year) * 12 + (month - 1);
  int64_t y = floor_div(months, 12);
  int64_t m = months - y * 12 + 1;
  int64_t days = days_from_civil(y, m, 1) + (day - 1) - k_epoch_2000;
  return clock_time_from_minutes(days * k_minutes_per_day + static_cast<int64_t>(hour) * 60 + minute);
}

int64_t minutes_since_2000(const ClockTime& t) {
  return (days_from_civil(t.year, t.month, t.day) - k_epoch_2000) * k_minutes_per_day + t.hour * 60 + t.minute;
}

ClockTime clock_time_from_minutes(int64_t minutes) {
  int64_t days = floor_div(minutes, k_minutes_per_day);
  int64_t in_day = minutes - days * k_minutes_per_day;
  Civil c = civil_from_days(days + k_epoch_2000);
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

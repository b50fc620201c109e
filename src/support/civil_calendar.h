// The Gregorian calendar as day numbers: any date to the days since
// 1970-01-01 and back, for any year (the proleptic calendar, 400 years a
// cycle), so that dates need no month tables or leap-year cases.
#pragma once

#include <cstdint>

namespace vesk {

struct CivilDate {
  int64_t year;
  unsigned month;  // 1 … 12
  unsigned day;    // 1 … 31
};

// Days from 1970-01-01 to [year]-[month]-[day]; [month] is 1 … 12, a [day]
// past the month's end counts on into the next.
int64_t days_from_civil(int64_t year, unsigned month, unsigned day);

// The date [days] after 1970-01-01.
CivilDate civil_from_days(int64_t days);

}  // namespace vesk

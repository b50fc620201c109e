// The schedules' clock: a calendar minute with its weekday, and the minute
// arithmetic that stepping through days, months and years needs. The rules
// never read the system clock; the launcher passes the time in.
#pragma once

#include <cstdint>

namespace vesk::schedule {

// A minute of the calendar. [weekday] is 0 for Sunday to 6 for Saturday.
struct ClockTime {
  int year = 2000;
  int month = 1;
  int day = 1;
  int hour = 0;
  int minute = 0;
  int weekday = 6;

  friend bool operator==(const ClockTime&, const ClockTime&) = default;
};

// The minute [year]-[month]-[day] [hour]:[minute], its weekday computed.
// Out-of-range parts carry over (day 32 of January is February 1).
ClockTime clock_time(int year, int month, int day, int hour = 0, int minute = 0);

// Minutes since 2000-01-01 00:00 (negative before it).
int64_t minutes_since_2000(const ClockTime& t);

// The minute [minutes] after 2000-01-01 00:00.
ClockTime clock_time_from_minutes(int64_t minutes);

inline ClockTime add_minutes(const ClockTime& t, int64_t minutes) {
  return clock_time_from_minutes(minutes_since_2000(t) + minutes);
}

// True when [a] and [b] name the same minute.
inline bool same_minute(const ClockTime& a, const ClockTime& b) {
  return minutes_since_2000(a) == minutes_since_2000(b);
}

}  // namespace vesk::schedule

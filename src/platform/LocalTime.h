#pragma once

#include <chrono>
#include <cstdint>

namespace kadrel {

// A moment as the local clock shows it, in the process's time zone: the zone named by the
// environment variable TZ (read again at every call, so a change takes effect at once), else the
// system's. Daylight saving and zone changes make this clock skip and repeat; moments themselves
// are kept in milliseconds since 1970 UTC, which never do.
struct LocalTime {
  std::chrono::year_month_day date;
  int hour = 0;
  int minute = 0;
  int second = 0;

  // The local time at a moment.
  static LocalTime at(std::int64_t epochMs);
  // The first moment at which the local clock shows minuteOfDay on date, or later: a time that
  // the clock skips that day gives the moment it jumps past it, a time it shows twice the first.
  static std::int64_t firstMomentAt(std::chrono::year_month_day date, int minuteOfDay);

  int minuteOfDay() const { return hour * 60 + minute; }
};

}  // namespace kadrel

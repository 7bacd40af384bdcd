#pragma once

#include <chrono>
#include <cstdint>
#include <vector>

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
  // The moments at which the local clock shows minuteOfDay on date, earliest first: usually one,
  // two when the clock goes back over that time, and when it skips that time, the moment it
  // jumps past it.
  static std::vector<std::int64_t> momentsAt(std::chrono::year_month_day date, int minuteOfDay);
  // How many seconds the local clock is ahead of UTC at a moment.
  static int offsetSecondsAt(std::int64_t epochMs);

  int minuteOfDay() const { return hour * 60 + minute; }
};

}  // namespace kadrel

#include "format/LocalTime.h"

#include <time.h>

#include <algorithm>

namespace kadrel {

namespace {

constexpr std::int64_t kDaySeconds = 24 * 60 * 60;

std::tm brokenDown(std::int64_t epochSeconds) {
  // The C library reads TZ again only in tzset().
  tzset();
  const time_t seconds = static_cast<time_t>(epochSeconds);
  std::tm local{};
  localtime_r(&seconds, &local);
  return local;
}

// How far the local clock is ahead of UTC at a moment, in seconds.
std::int64_t offsetAt(std::int64_t epochSeconds) {
  return brokenDown(epochSeconds).tm_gmtoff;
}

// The local clock's reading at a moment, counted like UTC seconds since 1970.
std::int64_t localSeconds(std::int64_t epochSeconds) {
  return epochSeconds + offsetAt(epochSeconds);
}

std::int64_t floorDiv(std::int64_t value, std::int64_t divisor) {
  return value / divisor - (value % divisor < 0 ? 1 : 0);
}

}  // namespace

LocalTime LocalTime::at(std::int64_t epochMs) {
  const std::tm local = brokenDown(floorDiv(epochMs, 1000));
  return {std::chrono::year(local.tm_year + 1900) / (local.tm_mon + 1) / local.tm_mday,
          local.tm_hour, local.tm_min, local.tm_sec};
}

int LocalTime::offsetSecondsAt(std::int64_t epochMs) {
  return static_cast<int>(offsetAt(floorDiv(epochMs, 1000)));
}

std::vector<std::int64_t> LocalTime::momentsAt(std::chrono::year_month_day date, int minuteOfDay) {
  const std::int64_t wanted =
      std::chrono::sys_days(date).time_since_epoch().count() * kDaySeconds + minuteOfDay * 60;
  // The offsets in force a day either side: zones change theirs at most once within two days.
  const std::int64_t before = offsetAt(wanted - kDaySeconds);
  const std::int64_t after = offsetAt(wanted + kDaySeconds);
  std::int64_t low = wanted - std::max(before, after);
  std::int64_t high = wanted - std::min(before, after);
  if (localSeconds(low) == wanted) {
    if (high != low && localSeconds(high) == wanted) return {low * 1000, high * 1000};
    return {low * 1000};
  }
  if (localSeconds(high) == wanted) return {high * 1000};
  // The clock jumps over the wanted time between low and high: the first second that shows it
  // or later is found by halving.
  while (high - low > 1) {
    const std::int64_t middle = low + (high - low) / 2;
    (localSeconds(middle) >= wanted ? high : low) = middle;
  }
  return {high * 1000};
}

}  // namespace kadrel

#pragma once

#include <chrono>
#include <cstdint>

namespace kadrel {

// When the sun crosses a given altitude on one day at one place, by the NOAA solar calculator's
// equations (after Meeus, "Astronomical Algorithms"): the sun's declination and the equation of
// time for the Julian century of the moment, the hour angle at which the sun's centre stands at
// the altitude, each crossing worked out a second time at the moment the first pass found.
// Pure arithmetic: no clock, no time zone.
class SolarDay {
 public:
  // The sun's upper limb on the horizon, refraction included: sunrise and sunset.
  static constexpr double kSunriseAltitude = -0.833;
  // Civil twilight: dawn and dusk.
  static constexpr double kCivilTwilightAltitude = -6;

  enum class Kind {
    // The sun rises above the altitude and sets below it.
    Crossing,
    // The sun stays above the altitude all day (midnight sun).
    AlwaysAbove,
    // The sun stays below it all day (polar night).
    AlwaysBelow,
  };

  // The crossings of the solar day at longitude whose mean noon falls on date (UTC calendar);
  // latitude and longitude in degrees, north and east positive.
  static SolarDay of(std::chrono::year_month_day date, double latitude, double longitude,
                     double altitude);

  Kind kind() const { return kind_; }
  // The moments (ms since 1970 UTC) the sun climbs above the altitude and sinks below it; only
  // for Crossing.
  std::int64_t riseMs() const { return riseMs_; }
  std::int64_t setMs() const { return setMs_; }

 private:
  SolarDay(Kind kind, std::int64_t riseMs, std::int64_t setMs)
      : kind_(kind), riseMs_(riseMs), setMs_(setMs) {}

  Kind kind_;
  std::int64_t riseMs_;
  std::int64_t setMs_;
};

}  // namespace kadrel

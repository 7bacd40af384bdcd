#include "capture/SolarDay.h"

#include <cmath>
#include <numbers>
#include <optional>

namespace kadrel {

namespace {

constexpr double kDayMinutes = 24 * 60;
constexpr double kUnixEpochJulianDay = 2440587.5;
constexpr double kJ2000JulianDay = 2451545;
constexpr double kDaysPerJulianCentury = 36525;

double radians(double degrees) {
  return degrees * std::numbers::pi / 180;
}

double degrees(double radians) {
  return radians * 180 / std::numbers::pi;
}

// Where the sun stands in the sky at one moment, as far as rising and setting need it.
struct SunPlace {
  double declination;  // radians
  double equationOfTimeMinutes;
};

// The sun at a Julian century t after J2000.
SunPlace sunAt(double t) {
  const double meanLongitude = std::fmod(280.46646 + t * (36000.76983 + t * 0.0003032), 360);
  const double meanAnomaly = 357.52911 + t * (35999.05029 - 0.0001537 * t);
  const double eccentricity = 0.016708634 - t * (0.000042037 + 0.0000001267 * t);
  const double m = radians(meanAnomaly);
  const double centre = std::sin(m) * (1.914602 - t * (0.004817 + 0.000014 * t)) +
                        std::sin(2 * m) * (0.019993 - 0.000101 * t) + std::sin(3 * m) * 0.000289;
  const double omega = radians(125.04 - 1934.136 * t);
  const double apparentLongitude = meanLongitude + centre - 0.00569 - 0.00478 * std::sin(omega);
  const double meanObliquity =
      23 + (26 + (21.448 - t * (46.815 + t * (0.00059 - t * 0.001813))) / 60) / 60;
  const double obliquity = radians(meanObliquity + 0.00256 * std::cos(omega));
  const double declination = std::asin(std::sin(obliquity) * std::sin(radians(apparentLongitude)));

  const double y = std::pow(std::tan(obliquity / 2), 2);
  const double l0 = radians(meanLongitude);
  const double equation = y * std::sin(2 * l0) - 2 * eccentricity * std::sin(m) +
                          4 * eccentricity * y * std::sin(m) * std::cos(2 * l0) -
                          0.5 * y * y * std::sin(4 * l0) -
                          1.25 * eccentricity * eccentricity * std::sin(2 * m);
  return {declination, 4 * degrees(equation)};
}

double julianCentury(double julianDay) {
  return (julianDay - kJ2000JulianDay) / kDaysPerJulianCentury;
}

// The cosine of the hour angle at which the sun's centre stands at altitude; beyond ±1 it never
// does that day.
double hourAngleCosine(double latitude, double declination, double altitude) {
  const double phi = radians(latitude);
  return (std::sin(radians(altitude)) - std::sin(phi) * std::sin(declination)) /
         (std::cos(phi) * std::cos(declination));
}

// Minutes after 00:00 UTC of the day at which the sun crosses altitude, rising or setting, with
// the sun placed as it stands at the Julian day `at`.
std::optional<double> crossingMinutes(double at, double latitude, double longitude, double altitude,
                                      bool rising) {
  const SunPlace sun = sunAt(julianCentury(at));
  const double cosine = hourAngleCosine(latitude, sun.declination, altitude);
  if (cosine < -1 || cosine > 1) return std::nullopt;
  const double hourAngle = degrees(std::acos(cosine)) * (rising ? 1 : -1);
  return kDayMinutes / 2 - 4 * (longitude + hourAngle) - sun.equationOfTimeMinutes;
}

}  // namespace

SolarDay SolarDay::of(std::chrono::year_month_day date, double latitude, double longitude,
                      double altitude) {
  const auto daysSinceEpoch = std::chrono::sys_days(date).time_since_epoch().count();
  const double dayStart = static_cast<double>(daysSinceEpoch) + kUnixEpochJulianDay;
  const double noonMinutes = kDayMinutes / 2 - 4 * longitude;
  const SunPlace atNoon = sunAt(julianCentury(dayStart + noonMinutes / kDayMinutes));
  const double cosine = hourAngleCosine(latitude, atNoon.declination, altitude);
  if (cosine < -1) return {Kind::AlwaysAbove, 0, 0};
  if (cosine > 1) return {Kind::AlwaysBelow, 0, 0};

  const auto refined = [&](bool rising) {
    // At noon the crossing exists: the test above found it.
    const double first = *crossingMinutes(dayStart + noonMinutes / kDayMinutes, latitude, longitude,
                                          altitude, rising);
    const auto second =
        crossingMinutes(dayStart + first / kDayMinutes, latitude, longitude, altitude, rising);
    // Near the edge of midnight sun the second pass may find no crossing: the first stands.
    return second.value_or(first);
  };
  const std::int64_t dayStartMs = static_cast<std::int64_t>(daysSinceEpoch) * 86400000;
  const auto msOf = [dayStartMs](double minutes) {
    return dayStartMs + static_cast<std::int64_t>(std::llround(minutes * 60000));
  };
  return {Kind::Crossing, msOf(refined(true)), msOf(refined(false))};
}

}  // namespace kadrel

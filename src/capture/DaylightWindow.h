#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kadrel {

// A daily window set by the sun at one place: from a morning mark (dawn or sunrise, moved by an
// offset) to an evening mark (sunset or dusk), worked out anew for every local day. Written as
// "sunrise-sunset", "sunrise-30m-sunset+15m" or "dawn-dusk"; the place as "LAT,LON" in degrees,
// north and east positive ("69.65,18.96").
struct DaylightWindow {
  enum class Event { Dawn, Sunrise, Sunset, Dusk };
  struct Mark {
    Event event = Event::Sunrise;
    int offsetMinutes = 0;
  };
  struct Place {
    double latitude = 0;
    double longitude = 0;
  };
  // What the sun does on a day, as far as the window goes.
  enum class DayKind {
    Ordinary,
    // The sun stays up for both marks: the window is the whole day.
    MidnightSun,
    // The sun does not reach a mark: no window that day.
    PolarNight,
  };
  // The window of one local day; empty (opens == closes) on a polar night or when the offsets
  // leave nothing.
  struct Span {
    DayKind kind = DayKind::Ordinary;
    std::int64_t opensMs = 0;
    std::int64_t closesMs = 0;

    bool empty() const { return closesMs <= opensMs; }
    bool holds(std::int64_t ms) const { return ms >= opensMs && ms < closesMs; }
  };

  // The largest offset a mark takes.
  static constexpr int kLargestOffsetMinutes = 6 * 60;

  Mark start;
  Mark end{Event::Sunset, 0};
  Place place;

  // The marks of a window text, or nothing when it is not one.
  static std::optional<DaylightWindow> parseMarks(std::string_view text);
  // "LAT,LON" with the latitude from -90 to 90 and the longitude from -180 to 180.
  static std::optional<Place> parsePlace(std::string_view text);

  // The window on a local date, in the process's time zone.
  Span spanOn(std::chrono::year_month_day date) const;
  // The window as written: "sunrise-30m-sunset+15m".
  std::string text() const;
};

}  // namespace kadrel

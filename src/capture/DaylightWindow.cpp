#include "capture/DaylightWindow.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

#include "capture/SolarDay.h"
#include "format/Duration.h"
#include "format/LocalTime.h"

namespace kadrel {

namespace {

using Event = DaylightWindow::Event;

struct EventName {
  Event event;
  std::string_view name;
  double altitude;
  bool morning;
};

constexpr EventName kEvents[] = {
    {Event::Dawn, "dawn", SolarDay::kCivilTwilightAltitude, true},
    {Event::Sunrise, "sunrise", SolarDay::kSunriseAltitude, true},
    {Event::Sunset, "sunset", SolarDay::kSunriseAltitude, false},
    {Event::Dusk, "dusk", SolarDay::kCivilTwilightAltitude, false},
};

const EventName& named(Event event) {
  for (const EventName& entry : kEvents)
    if (entry.event == event) return entry;
  return kEvents[1];
}

bool isLetter(char c) {
  return c >= 'a' && c <= 'z';
}

// "sunrise", "sunset+15m", "dawn-1h": an event of the morning or of the evening and an offset.
std::optional<DaylightWindow::Mark> markOf(std::string_view text, bool morning) {
  std::size_t letters = 0;
  while (letters < text.size() && isLetter(text[letters])) ++letters;
  const std::string_view name = text.substr(0, letters);
  const std::string_view offset = text.substr(letters);
  for (const EventName& entry : kEvents) {
    if (entry.name != name || entry.morning != morning) continue;
    if (offset.empty()) return DaylightWindow::Mark{entry.event, 0};
    if (offset[0] != '+' && offset[0] != '-') return std::nullopt;
    const Result<long long> seconds = parseDurationSeconds(offset.substr(1));
    if (!seconds || *seconds % 60 != 0 || *seconds / 60 > DaylightWindow::kLargestOffsetMinutes) {
      return std::nullopt;
    }
    const int minutes = static_cast<int>(*seconds / 60);
    return DaylightWindow::Mark{entry.event, offset[0] == '-' ? -minutes : minutes};
  }
  return std::nullopt;
}

std::optional<double> degreesIn(std::string_view text, double limit) {
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size() ||
      !std::isfinite(value) || std::fabs(value) > limit) {
    return std::nullopt;
  }
  return value;
}

std::int64_t dayStartMs(std::chrono::year_month_day date) {
  return LocalTime::momentsAt(date, 0).front();
}

}  // namespace

std::optional<DaylightWindow> DaylightWindow::parseMarks(std::string_view text) {
  // The marks are parted by the first '-' that a letter follows: an offset holds digits after
  // its sign.
  for (std::size_t at = 1; at + 1 < text.size(); ++at) {
    if (text[at] != '-' || !isLetter(text[at + 1])) continue;
    const auto start = markOf(text.substr(0, at), true);
    const auto end = markOf(text.substr(at + 1), false);
    if (!start || !end) return std::nullopt;
    DaylightWindow window;
    window.start = *start;
    window.end = *end;
    return window;
  }
  return std::nullopt;
}

std::optional<DaylightWindow::Place> DaylightWindow::parsePlace(std::string_view text) {
  const std::size_t comma = text.find(',');
  if (comma == std::string_view::npos) return std::nullopt;
  const auto latitude = degreesIn(text.substr(0, comma), 90);
  const auto longitude = degreesIn(text.substr(comma + 1), 180);
  if (!latitude || !longitude) return std::nullopt;
  return Place{*latitude, *longitude};
}

DaylightWindow::Span DaylightWindow::spanOn(std::chrono::year_month_day date) const {
  const std::int64_t dayStart = dayStartMs(date);
  const std::int64_t dayEnd =
      dayStartMs(std::chrono::year_month_day(std::chrono::sys_days(date) + std::chrono::days(1)));
  const SolarDay morning =
      SolarDay::of(date, place.latitude, place.longitude, named(start.event).altitude);
  const SolarDay evening =
      SolarDay::of(date, place.latitude, place.longitude, named(end.event).altitude);
  if (morning.kind() == SolarDay::Kind::AlwaysBelow ||
      evening.kind() == SolarDay::Kind::AlwaysBelow) {
    return {DayKind::PolarNight, dayStart, dayStart};
  }
  const bool upAllDay = morning.kind() == SolarDay::Kind::AlwaysAbove &&
                        evening.kind() == SolarDay::Kind::AlwaysAbove;
  const std::int64_t opens = morning.kind() == SolarDay::Kind::AlwaysAbove
                                 ? dayStart
                                 : morning.riseMs() + start.offsetMinutes * 60000LL;
  const std::int64_t closes = evening.kind() == SolarDay::Kind::AlwaysAbove
                                  ? dayEnd
                                  : evening.setMs() + end.offsetMinutes * 60000LL;
  return {upAllDay ? DayKind::MidnightSun : DayKind::Ordinary, opens, closes};
}

std::string DaylightWindow::text() const {
  const auto markText = [](const Mark& mark) {
    std::string text(named(mark.event).name);
    if (mark.offsetMinutes != 0) {
      text += mark.offsetMinutes < 0 ? "-" : "+";
      text += durationText(std::abs(mark.offsetMinutes) * 60.0);
    }
    return text;
  };
  return markText(start) + "-" + markText(end);
}

}  // namespace kadrel

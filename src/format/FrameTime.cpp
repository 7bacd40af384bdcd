#include "format/FrameTime.h"

#include <chrono>
#include <cstdio>

#include "format/LocalTime.h"

namespace kadrel {

namespace {

constexpr std::int64_t kDayMs = 24 * 60 * 60 * 1000;

std::int64_t floorDiv(std::int64_t value, std::int64_t divisor) {
  return value / divisor - (value % divisor < 0 ? 1 : 0);
}

// Reads exactly digits decimal digits at text[pos], moving pos past them.
std::optional<int> digitsAt(std::string_view text, std::size_t& pos, std::size_t digits) {
  if (text.size() < pos + digits) return std::nullopt;
  int value = 0;
  for (std::size_t i = pos; i < pos + digits; ++i) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
    value = value * 10 + (text[i] - '0');
  }
  pos += digits;
  return value;
}

bool charAt(std::string_view text, std::size_t& pos, char wanted) {
  if (pos >= text.size() || text[pos] != wanted) return false;
  ++pos;
  return true;
}

// The milliseconds of a fraction of a second (".25" is 250); further digits are cut.
std::optional<int> fractionAt(std::string_view text, std::size_t& pos) {
  if (!charAt(text, pos, '.')) return 0;
  int ms = 0;
  std::size_t digits = 0;
  for (; pos < text.size() && text[pos] >= '0' && text[pos] <= '9'; ++pos, ++digits) {
    if (digits < 3) ms = ms * 10 + (text[pos] - '0');
  }
  if (digits == 0) return std::nullopt;
  for (; digits < 3; ++digits) ms *= 10;
  return ms;
}

std::optional<int> offsetAt(std::string_view text, std::size_t& pos) {
  if (charAt(text, pos, 'Z') || charAt(text, pos, 'z')) return 0;
  const bool west = pos < text.size() && text[pos] == '-';
  if (!charAt(text, pos, '+') && !charAt(text, pos, '-')) return std::nullopt;
  const auto hours = digitsAt(text, pos, 2);
  if (!hours || !charAt(text, pos, ':')) return std::nullopt;
  const auto minutes = digitsAt(text, pos, 2);
  if (!minutes || *hours > 23 || *minutes > 59) return std::nullopt;
  const int seconds = *hours * 3600 + *minutes * 60;
  return west ? -seconds : seconds;
}

}  // namespace

FrameTime FrameTime::at(std::int64_t epochMs) {
  return {epochMs, LocalTime::offsetSecondsAt(epochMs)};
}

std::string FrameTime::text() const {
  const std::int64_t localMs = epochMs + std::int64_t{offsetSeconds} * 1000;
  const std::int64_t days = floorDiv(localMs, kDayMs);
  const std::int64_t msOfDay = localMs - days * kDayMs;
  const std::chrono::year_month_day date{std::chrono::sys_days(std::chrono::days(days))};
  const int seconds = static_cast<int>(msOfDay / 1000);
  const int ms = static_cast<int>(msOfDay % 1000);
  const int offsetMinutes = (offsetSeconds < 0 ? -offsetSeconds : offsetSeconds) / 60;
  char text[48];
  std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02d.%03d%c%02d:%02d",
                static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                static_cast<unsigned>(date.day()), seconds / 3600, seconds / 60 % 60, seconds % 60,
                ms, offsetSeconds < 0 ? '-' : '+', offsetMinutes / 60, offsetMinutes % 60);
  return text;
}

std::optional<FrameTime> FrameTime::parse(std::string_view text) {
  std::size_t pos = 0;
  const auto year = digitsAt(text, pos, 4);
  if (!year || !charAt(text, pos, '-')) return std::nullopt;
  const auto month = digitsAt(text, pos, 2);
  if (!month || !charAt(text, pos, '-')) return std::nullopt;
  const auto day = digitsAt(text, pos, 2);
  if (!day || !(charAt(text, pos, 'T') || charAt(text, pos, 't') || charAt(text, pos, ' '))) {
    return std::nullopt;
  }
  const auto hour = digitsAt(text, pos, 2);
  if (!hour || !charAt(text, pos, ':')) return std::nullopt;
  const auto minute = digitsAt(text, pos, 2);
  if (!minute || !charAt(text, pos, ':')) return std::nullopt;
  const auto second = digitsAt(text, pos, 2);
  if (!second) return std::nullopt;
  const auto ms = fractionAt(text, pos);
  const auto offset = ms ? offsetAt(text, pos) : std::nullopt;
  const std::chrono::year_month_day date{std::chrono::year(*year),
                                         std::chrono::month(static_cast<unsigned>(*month)),
                                         std::chrono::day(static_cast<unsigned>(*day))};
  // A leap second (60) reads as the next second's start.
  if (!offset || pos != text.size() || !date.ok() || *hour > 23 || *minute > 59 || *second > 60) {
    return std::nullopt;
  }
  const std::int64_t days = std::chrono::sys_days(date).time_since_epoch().count();
  const std::int64_t localMs =
      days * kDayMs + ((*hour * 60 + *minute) * 60 + std::int64_t{*second}) * 1000 + *ms;
  return FrameTime{localMs - std::int64_t{*offset} * 1000, *offset};
}

}  // namespace kadrel

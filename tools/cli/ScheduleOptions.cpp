#include "cli/ScheduleOptions.h"

#include <charconv>
#include <cstdio>
#include <optional>

#include "platform/LocalTime.h"

namespace kadrel::cli {

namespace {

constexpr int kDayMinutes = 24 * 60;

// A whole number written with exactly digits digits.
std::optional<int> digitsAt(std::string_view text, std::size_t at, std::size_t digits) {
  if (at + digits > text.size()) return std::nullopt;
  int value = 0;
  const char* begin = text.data() + at;
  const auto [end, error] = std::from_chars(begin, begin + digits, value);
  if (error != std::errc() || end != begin + digits || *begin == '-' || *begin == '+') {
    return std::nullopt;
  }
  return value;
}

// "HH:MM" from 00:00 to 24:00 at text[at], in minutes after midnight.
std::optional<int> clockTime(std::string_view text, std::size_t at) {
  const auto hours = digitsAt(text, at, 2);
  const auto minutes = digitsAt(text, at + 3, 2);
  if (!hours || !minutes || text[at + 2] != ':' || *minutes > 59) return std::nullopt;
  const int minute = *hours * 60 + *minutes;
  return minute <= kDayMinutes ? std::optional<int>(minute) : std::nullopt;
}

std::optional<DailyWindow> window(std::string_view text) {
  if (text.size() != 11 || text[5] != '-') return std::nullopt;
  const auto start = clockTime(text, 0);
  const auto end = clockTime(text, 6);
  if (!start || !end || *start == kDayMinutes || *start == *end) return std::nullopt;
  return DailyWindow{*start, *end};
}

// "YYYY-MM-DD HH:MM" on the local clock, as the first moment it shows that time.
std::optional<std::int64_t> localMoment(std::string_view text) {
  if (text.size() != 16 || text[4] != '-' || text[7] != '-' || text[10] != ' ') {
    return std::nullopt;
  }
  const auto year = digitsAt(text, 0, 4);
  const auto month = digitsAt(text, 5, 2);
  const auto day = digitsAt(text, 8, 2);
  const auto minute = clockTime(text, 11);
  if (!year || !month || !day || !minute || *minute == kDayMinutes) return std::nullopt;
  const std::chrono::year_month_day date{std::chrono::year(*year),
                                         std::chrono::month(static_cast<unsigned>(*month)),
                                         std::chrono::day(static_cast<unsigned>(*day))};
  if (!date.ok()) return std::nullopt;
  return LocalTime::momentsAt(date, *minute).front();
}

std::string twoDigits(int number) {
  char text[12];
  std::snprintf(text, sizeof text, "%02d", number);
  return text;
}

std::string clockText(int minuteOfDay) {
  return twoDigits(minuteOfDay / 60) + ":" + twoDigits(minuteOfDay % 60);
}

}  // namespace

void declareSchedule(CLI::App& options, ScheduleRules& rules, const WallClock& clock) {
  addRead(
      options, "--clock", "step or wall",
      [&rules](const std::string& text) {
        if (text != "step" && text != "wall") return false;
        rules.clock = text == "wall" ? ScheduleClock::Wall : ScheduleClock::Step;
        return true;
      },
      "step: the interval counts from the end of each frame's step; wall: frame k is taken at "
      "start + k x interval on the wall clock, and a step that overruns skips to the next slot")
      ->type_name("step|wall")
      ->default_str("step");
  addRead(
      options, "--between", "a daily window such as 06:30-20:00",
      [&rules](const std::string& text) {
        rules.window = window(text);
        return rules.window.has_value();
      },
      "Capture only while the local time is inside this daily window (it may cross midnight, "
      "22:00-06:00); outside it the capture waits, and the numbering goes on")
      ->type_name("HH:MM-HH:MM");
  options
      .add_option_function<std::string>(
          "--until",
          [&rules, &clock](const std::string& text) {
            const auto until = localMoment(text);
            if (!until) {
              refuseUse("--until needs a local date and time such as \"2026-12-31 18:00\", not '" +
                        text + "'");
            }
            if (*until <= clock.nowMs())
              refuseUse("--until needs a time to come, not '" + text + "'");
            rules.untilMs = until;
          },
          "End the capture at this local date and time")
      ->type_name("\"YYYY-MM-DD HH:MM\"");
}

bool scheduled(const ScheduleRules& rules) {
  return rules.clock == ScheduleClock::Wall || rules.window || rules.untilMs;
}

std::string localText(std::int64_t epochMs) {
  const LocalTime local = LocalTime::at(epochMs);
  return std::to_string(static_cast<int>(local.date.year())) + "-" +
         twoDigits(static_cast<int>(static_cast<unsigned>(local.date.month()))) + "-" +
         twoDigits(static_cast<int>(static_cast<unsigned>(local.date.day()))) + " " +
         clockText(local.minuteOfDay());
}

std::string windowText(const DailyWindow& window) {
  return clockText(window.startMinute) + "-" + clockText(window.endMinute);
}

}  // namespace kadrel::cli

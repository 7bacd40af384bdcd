/*
 * Parses the options that time a capture into one ScheduleRules and turns such rules back into
 * text. Clock times become minutes after midnight, and an end time becomes a moment comparable
 * with the WallClock. The parsers answer malformed text with an empty optional, and the option
 * callbacks turn that into a refusal that quotes what was typed. A window from the sun also needs
 * a place, taken from --location or else from the configuration.
 */
#include "cli/ScheduleOptions.h"

#include <charconv>
#include <memory>
#include <optional>

#include "format/LocalTime.h"
#include "platform/Config.h"
#include "platform/Translation.h"

namespace kadrel::cli {

namespace {

// 1440, the minute of 24:00: a window may end there, but neither a window nor a moment may start
// there.
constexpr int kDayMinutes = 24 * 60;

// A whole number written with exactly digits digits.
std::optional<int> digitsAt(std::string_view text, std::size_t at, std::size_t digits) {
  // Keeps the pointers given to from_chars inside the text.
  if (at + digits > text.size()) return std::nullopt;
  int value = 0;
  const char* begin = text.data() + at;
  const auto [end, error] = std::from_chars(begin, begin + digits, value);
  // from_chars stops quietly at the first character that is no digit, so "1x" would pass as 1
  // without the check of end. It also takes a minus sign, so "-5" would pass as two digits without
  // the check of the first character.
  if (error != std::errc() || end != begin + digits || *begin == '-' || *begin == '+') {
    return std::nullopt;
  }
  return value;
}

// "HH:MM" from 00:00 to 24:00 at text[at], in minutes after midnight.
std::optional<int> clockTime(std::string_view text, std::size_t at) {
  const auto hours = digitsAt(text, at, 2);
  const auto minutes = digitsAt(text, at + 3, 2);
  // The index at + 2 is examined only after the minutes behind it were read, which proves that it
  // lies within the text.
  if (!hours || !minutes || text[at + 2] != ':' || *minutes > 59) return std::nullopt;
  const int minute = *hours * 60 + *minutes;
  // "24:00" gives 1440 and passes, while "24:01" gives 1441 and is refused.
  return minute <= kDayMinutes ? std::optional<int>(minute) : std::nullopt;
}

// The text must have exactly the form "22:00-06:00", which gives 1320 and 360. A start later than
// the end is kept, as that window crosses midnight. Equal times are refused, so a whole day is
// written "00:00-24:00", 0 to 1440.
std::optional<DailyWindow> window(std::string_view text) {
  if (text.size() != 11 || text[5] != '-') return std::nullopt;
  const auto start = clockTime(text, 0);
  const auto end = clockTime(text, 6);
  if (!start || !end || *start == kDayMinutes || *start == *end) return std::nullopt;
  return DailyWindow{*start, *end};
}

// The place for the window from the sun named by between when no --location gives one: the
// setting location of kadrel.conf, or its environment variable.
DaylightWindow::Place configuredPlace(const std::string& between) {
  // Loaded here, with paths resolved from no path options, because this runs while the command
  // line is still being read.
  const Files files;
  const std::string text = Config::load(files, Paths::resolve({})).get(Config::kLocation);
  if (text.empty()) {
    // refuseUse must not return: here the text is empty, and after the second refusal below an
    // empty place would be dereferenced.
    refuseUse(fillIn(tr("--between {1} needs --location LAT,LON or the setting {2} in kadrel.conf "
                        "or {3}"),
                     {between, Config::kLocation, Config::environmentName(Config::kLocation)}));
  }
  const auto place = DaylightWindow::parsePlace(text);
  if (!place) {
    refuseUse(fillIn(tr("The setting {1} in kadrel.conf or {2} needs a latitude from -90 to 90 and "
                        "a longitude from -180 to 180 such as 69.65,18.96, not '{3}'"),
                     {Config::kLocation, Config::environmentName(Config::kLocation), text}));
  }
  return *place;
}

}  // namespace

// The separators at 4, 7 and 10 leave the year at 0, the month at 5, the day at 8 and the clock
// time at 11. 24:00 is refused, since it would name the day after the date given.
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
  // digitsAt checks only the digits, so a month 13 or a 30 February is caught here.
  if (!date.ok()) return std::nullopt;
  // When clocks are set back a local time occurs twice, and the earlier moment is taken.
  return LocalTime::momentsAt(date, *minute).front();
}

// Both callbacks run during parsing, after this function has returned. They therefore share
// ownership of the place, while rules is held by reference and must outlive the parsing.
void declareWindow(CLI::App& options, ScheduleRules& rules) {
  // Options are read in the order they are declared: the place before the window that needs it.
  auto place = std::make_shared<std::optional<DaylightWindow::Place>>();
  addRead(
      options, "--location",
      tr("a latitude from -90 to 90 and a longitude from -180 to 180 such as 69.65,18.96"),
      [place](const std::string& text) {
        *place = DaylightWindow::parsePlace(text);
        return place->has_value();
      },
      tr("The place whose sun sets a --between window such as sunrise-sunset: latitude and "
         "longitude in degrees, north and east positive (default the setting location of "
         "kadrel.conf, env KADREL_LOCATION)"))
      ->type_name("LAT,LON");
  options
      .add_option_function<std::string>(
          "--between",
          [&rules, place](const std::string& text) {
            // The clock form is tried first. "06:30-20:00" becomes 390 to 1200 and ends here;
            // "sunrise-sunset" fails the length check of window and goes on to parseMarks.
            rules.window = window(text);
            if (rules.window) return;
            rules.daylight = DaylightWindow::parseMarks(text);
            if (!rules.daylight) {
              refuseUse(fillIn(tr("--between needs a daily window such as 06:30-20:00 or "
                                  "sunrise-30m-sunset+15m, not '{1}'"),
                               {text}));
            }
            // The configuration is consulted only for a window from the sun without --location, so
            // a clock window works with no place set. The first star reaches through the shared
            // pointer and the second through the optional.
            rules.daylight->place = *place ? **place : configuredPlace(text);
          },
          tr("Capture only while the local time is inside this daily window: a clock window (it "
             "may cross midnight, 22:00-06:00), or one from the sun at --location, worked out "
             "for each day: sunrise-sunset, dawn-dusk (civil twilight), with offsets up to 6h "
             "such as sunrise-30m-sunset+15m. Outside it the capture waits, and the numbering "
             "goes on"))
      ->type_name("HH:MM-HH:MM|sunrise-sunset|dawn-dusk");
}

// The callbacks keep references to rules and clock, so both must live until the command line has
// been parsed.
void declareSchedule(CLI::App& options, ScheduleRules& rules, const WallClock& clock) {
  addRead(
      options, "--clock", tr("step or wall"),
      [&rules](const std::string& text) {
        if (text != "step" && text != "wall") return false;
        rules.clock = text == "wall" ? ScheduleClock::Wall : ScheduleClock::Step;
        return true;
      },
      tr("step: the interval counts from the end of each frame's step; wall: frame k is taken at "
         "start + k x interval on the wall clock, and a step that overruns skips to the next "
         "slot"))
      ->type_name("step|wall")
      ->default_str("step");
  declareWindow(options, rules);
  options
      .add_option_function<std::string>(
          "--until",
          [&rules, &clock](const std::string& text) {
            const auto until = localMoment(text);
            if (!until) {
              refuseUse(fillIn(
                  tr("--until needs a local date and time such as \"2026-12-31 18:00\", not '{1}'"),
                  {text}));
            }
            // Checked once, as the option is read: an end equal to the present moment is refused
            // too.
            if (*until <= clock.nowMs())
              refuseUse(fillIn(tr("--until needs a time to come, not '{1}'"), {text}));
            rules.untilMs = until;
          },
          tr("End the capture at this local date and time"))
      ->type_name("\"YYYY-MM-DD HH:MM\"");
}

// Rules left at the step clock, with no window of either kind and no end time, give false.
bool scheduled(const ScheduleRules& rules) {
  return rules.clock == ScheduleClock::Wall || rules.window || rules.daylight || rules.untilMs;
}

std::string windowText(const DailyWindow& window) {
  return LocalTime::clockText(window.startMinute) + "-" + LocalTime::clockText(window.endMinute);
}

// The window from the sun goes first. Without any window the text is empty, which callers can take
// as none.
std::string windowText(const ScheduleRules& rules) {
  if (rules.daylight) return rules.daylight->text();
  return rules.window ? windowText(*rules.window) : "";
}

// A clock window is the same on every date, so the date matters only for a window from the sun.
// The two polar kinds are named before the test for an empty span, which leaves the plain "no
// window" to days of another kind.
std::string windowOnText(const ScheduleRules& rules, std::chrono::year_month_day date) {
  if (!rules.daylight) return windowText(rules);
  const DaylightWindow::Span span = rules.daylight->spanOn(date);
  if (span.kind == DaylightWindow::DayKind::MidnightSun) return tr("midnight sun, all day");
  if (span.kind == DaylightWindow::DayKind::PolarNight) return tr("polar night, no window");
  if (span.empty()) return tr("no window");
  // Only the minute of the day is shown, so a close after midnight appears without its date.
  return LocalTime::clockText(LocalTime::at(span.opensMs).minuteOfDay()) + "-" +
         LocalTime::clockText(LocalTime::at(span.closesMs).minuteOfDay());
}

}  // namespace kadrel::cli

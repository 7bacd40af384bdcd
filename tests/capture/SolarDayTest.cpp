#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "capture/DaylightWindow.h"
#include "capture/SolarDay.h"
#include "format/LocalTime.h"
#include "support/ScopedEnvironment.h"

namespace kadrel {
namespace {

using namespace std::chrono;
using namespace std::chrono_literals;
using DayKind = DaylightWindow::DayKind;

// Seconds after local midnight of date at which the local clock shows a moment.
int localSecondOfDay(std::int64_t ms, year_month_day date) {
  const LocalTime local = LocalTime::at(ms);
  const int dayShift = static_cast<int>((sys_days(local.date) - sys_days(date)).count());
  return dayShift * 86400 + local.hour * 3600 + local.minute * 60 + local.second;
}

int secondsOf(const char* clock) {
  int hours = 0, minutes = 0, seconds = 0;
  std::sscanf(clock, "%d:%d:%d", &hours, &minutes, &seconds);
  return hours * 3600 + minutes * 60 + seconds;
}

DaylightWindow windowAt(const char* marks, double latitude, double longitude) {
  DaylightWindow window = *DaylightWindow::parseMarks(marks);
  window.place = {latitude, longitude};
  return window;
}

// Published sunrise, sunset and civil twilight times, each within a minute. Madrid lies 3.7°
// west of Greenwich on Central European time, so its sun comes late on the clock.
TEST(SolarDay, OpensAndClosesWithinAMinuteOfPublishedTimes) {
  struct Case {
    const char* place;
    const char* zone;
    double latitude;
    double longitude;
    year_month_day date;
    const char* marks;
    const char* opens;
    const char* closes;
  };
  const Case cases[] = {
      {"Madrid", "Europe/Madrid", 40.4168, -3.7038, 2026y / June / 4, "sunrise-sunset", "06:45:43",
       "21:40:56"},
      {"Madrid", "Europe/Madrid", 40.4168, -3.7038, 2026y / October / 21, "sunrise-sunset", "08:32",
       "19:26"},
      // The day summer time ends: sunrise comes an hour earlier on the clock than the day before.
      {"Madrid", "Europe/Madrid", 40.4168, -3.7038, 2026y / October / 24, "sunrise-sunset", "08:35",
       "19:22"},
      {"Madrid", "Europe/Madrid", 40.4168, -3.7038, 2026y / October / 25, "sunrise-sunset", "07:36",
       "18:21"},
      {"Madrid", "Europe/Madrid", 40.4168, -3.7038, 2026y / January / 1, "sunrise-sunset", "08:38",
       "17:58"},
      // Tromsø on UTC+1, near the edge of midnight sun.
      {"Tromsø", "Etc/GMT-1", 69.5, 19.0, 2014y / April / 1, "sunrise-sunset", "04:50", "18:49"},
      {"Tromsø", "Etc/GMT-1", 69.5, 19.0, 2014y / April / 1, "dawn-dusk", "03:46", "19:53"},
      {"Tromsø", "Etc/GMT-1", 69.5, 19.0, 2014y / May / 17, "sunrise-sunset", "00:29", "23:06"},
  };
  for (const Case& c : cases) {
    const ScopedEnvironment zone("TZ", c.zone);
    const DaylightWindow::Span span = windowAt(c.marks, c.latitude, c.longitude).spanOn(c.date);
    const std::string what = std::string(c.place) + " " + c.marks + " on " +
                             std::to_string(static_cast<unsigned>(c.date.day())) + "/" +
                             std::to_string(static_cast<unsigned>(c.date.month())) + "/" +
                             std::to_string(static_cast<int>(c.date.year()));
    EXPECT_EQ(span.kind, DayKind::Ordinary) << what;
    EXPECT_NEAR(localSecondOfDay(span.opensMs, c.date), secondsOf(c.opens), 60) << what;
    EXPECT_NEAR(localSecondOfDay(span.closesMs, c.date), secondsOf(c.closes), 60) << what;
  }
}

// Tromsø has no sunrise in December and no sunset in June; in December the sun still climbs
// close enough to the horizon for a civil twilight at noon.
TEST(SolarDay, PolarNightAndMidnightSunGiveNoWindowOrTheWholeDay) {
  const ScopedEnvironment zone("TZ", "Europe/Oslo");
  struct Case {
    const char* marks;
    year_month_day date;
    DayKind kind;
  };
  const Case cases[] = {
      {"sunrise-sunset", 2026y / December / 21, DayKind::PolarNight},
      {"sunrise-30m-sunset+30m", 2026y / December / 21, DayKind::PolarNight},
      {"dawn-dusk", 2026y / December / 21, DayKind::Ordinary},
      {"sunrise-sunset", 2026y / June / 21, DayKind::MidnightSun},
      {"sunrise+1h-sunset-1h", 2026y / June / 21, DayKind::MidnightSun},
      {"sunrise-sunset", 2026y / March / 20, DayKind::Ordinary},
  };
  for (const Case& c : cases) {
    const DaylightWindow::Span span = windowAt(c.marks, 69.6492, 18.9553).spanOn(c.date);
    EXPECT_EQ(span.kind, c.kind) << c.marks;
    const std::int64_t midnight = LocalTime::momentsAt(c.date, 0).front();
    const std::int64_t nextMidnight =
        LocalTime::momentsAt(year_month_day(sys_days(c.date) + days(1)), 0).front();
    if (c.kind == DayKind::PolarNight) {
      EXPECT_TRUE(span.empty()) << c.marks;
    }
    if (c.kind == DayKind::MidnightSun) {
      EXPECT_EQ(span.opensMs, midnight) << c.marks;
      EXPECT_EQ(span.closesMs, nextMidnight) << c.marks;
    }
    if (c.kind == DayKind::Ordinary) {
      EXPECT_GT(span.opensMs, midnight) << c.marks;
      EXPECT_LT(span.closesMs, nextMidnight) << c.marks;
      EXPECT_LT(span.opensMs, span.closesMs) << c.marks;
    }
  }
}

TEST(SolarDay, OffsetsMoveEachMarkByTheirMinutes) {
  const ScopedEnvironment zone("TZ", "Europe/Madrid");
  const year_month_day date = 2026y / June / 4;
  const auto plain = windowAt("sunrise-sunset", 40.4168, -3.7038).spanOn(date);
  const auto moved = windowAt("sunrise-30m-sunset+1h15m", 40.4168, -3.7038).spanOn(date);
  EXPECT_EQ(moved.opensMs, plain.opensMs - 30 * 60000);
  EXPECT_EQ(moved.closesMs, plain.closesMs + 75 * 60000);
  // Offsets that meet leave nothing, and the day is not a polar one.
  const auto none =
      windowAt("sunrise+6h-sunset-6h", 40.4168, -3.7038).spanOn(2026y / December / 21);
  EXPECT_TRUE(none.empty());
  EXPECT_EQ(none.kind, DayKind::Ordinary);
}

TEST(DaylightWindow, ReadsMarksAndPlacesAndRefusesTheRest) {
  const std::pair<const char*, const char*> good[] = {
      {"sunrise-sunset", "sunrise-sunset"},
      {"dawn-dusk", "dawn-dusk"},
      {"sunrise-30m-sunset+15m", "sunrise-30m-sunset+15m"},
      {"dawn+1h30m-sunset", "dawn+1h30m-sunset"},
      {"sunrise-dusk-6h", "sunrise-dusk-6h"},
  };
  for (const auto& [text, written] : good) {
    const auto window = DaylightWindow::parseMarks(text);
    ASSERT_TRUE(window) << text;
    EXPECT_EQ(window->text(), written);
  }
  for (const char* bad : {"sunrise+abc", "sunrise", "sunset-sunrise", "dusk-dawn", "sunrise-noon",
                          "sunrise-sunset+", "sunrise-sunset+7h", "sunrise+30s-sunset",
                          "sunrise--30m-sunset", "Sunrise-sunset", "sunrise-30-sunset", ""}) {
    EXPECT_FALSE(DaylightWindow::parseMarks(bad)) << bad;
  }
  const auto place = DaylightWindow::parsePlace("69.65,-18.96");
  ASSERT_TRUE(place);
  EXPECT_DOUBLE_EQ(place->latitude, 69.65);
  EXPECT_DOUBLE_EQ(place->longitude, -18.96);
  EXPECT_TRUE(DaylightWindow::parsePlace("-90,180"));
  for (const char* bad : {"95,0", "0,181", "-90.5,0", "40.4", "40.4,", ",3", "40.4;-3.7",
                          "40.4,-3.7,1", "north,east", "nan,0", " 40,3"}) {
    EXPECT_FALSE(DaylightWindow::parsePlace(bad)) << bad;
  }
}

}  // namespace
}  // namespace kadrel

#include <gtest/gtest.h>

#include <chrono>

#include "capture/CaptureRig.h"
#include "format/LocalTime.h"
#include "support/ScopedEnvironment.h"
#include "support/VirtualWallClock.h"

namespace kadrel {
namespace {

using namespace std::chrono;
using namespace std::chrono_literals;
using Values = std::initializer_list<std::pair<const char*, const char*>>;

constexpr std::int64_t kMinuteMs = 60 * 1000;
constexpr std::int64_t kHourMs = 60 * kMinuteMs;
constexpr std::int64_t kDayMs = 24 * kHourMs;

// A moment in UTC, in ms since 1970.
std::int64_t utc(year_month_day date, int hour, int minute = 0) {
  return duration_cast<milliseconds>(
             (sys_days(date) + hours(hour) + minutes(minute)).time_since_epoch())
      .count();
}

ScheduleRules rulesOf(ScheduleClock clock, std::optional<DailyWindow> window = std::nullopt,
                      std::optional<std::int64_t> untilMs = std::nullopt) {
  ScheduleRules rules;
  rules.clock = clock;
  rules.window = window;
  rules.untilMs = untilMs;
  return rules;
}

// Moments from first, one every stepMs.
std::vector<std::int64_t> every(std::int64_t first, std::int64_t stepMs, int count) {
  std::vector<std::int64_t> moments;
  for (int k = 0; k < count; ++k) moments.push_back(first + k * stepMs);
  return moments;
}

std::vector<std::int64_t> joined(std::vector<std::int64_t> a, const std::vector<std::int64_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The capture engine on the virtual loop with a schedule and a wall clock that starts at
// startMs; it notes the wall-clock moment of every stored frame and what the engine said.
// Display frames come once a minute unless a test needs them sooner, so that days pass quickly.
struct ScheduledCapture {
  ScheduledCapture(std::int64_t startMs, const ScheduleRules& rules,
                   double framesPerSecond = 1.0 / 60)
      : clock(rig.t.loop, startMs) {
    rig.t.loop.setFrameRate(framesPerSecond);
    rig.capture.setSchedule(rules, clock);
    CaptureListener listener;
    listener.frameStored = [this](const CaptureProgress&) {
      frames.push_back(clock.nowMs());
      loopTimes.push_back(rig.t.loop.now());
    };
    listener.slotsSkipped = [this](long long slots) { skipped.push_back(slots); };
    listener.windowClosed = [this](std::int64_t opensMs) { openings.push_back(opensMs); };
    listener.polarDays = [this](DaylightWindow::DayKind kind) { polar.push_back(kind); };
    listener.stopped = [this](const std::string& problem) {
      stops.push_back(problem);
      stoppedAt = rig.t.loop.now();
    };
    rig.capture.listen(std::move(listener));
    rig.deliver();
  }
  // Frames in memory unless the values say otherwise: no file work takes time.
  void start(Values values) {
    auto settings = rig.settingsWith({{"captureMethod", "memory"}, {"resolution", "96x64"}});
    for (const auto& [name, value] : values) settings->setValue(name, value);
    rig.capture.startCaptureHandler(settings);
  }

  CaptureRig rig;
  VirtualWallClock clock;
  std::vector<std::int64_t> frames;
  std::vector<double> loopTimes;
  std::vector<long long> skipped;
  std::vector<std::int64_t> openings;
  std::vector<DaylightWindow::DayKind> polar;
  std::vector<std::string> stops;
  double stoppedAt = -1;
};

const std::int64_t kJune10 = utc(2026y / June / 10, 12);

TEST(CaptureSchedule, WallSlotsDoNotDriftWhenEveryStepTakesTime) {
  ScheduledCapture capture(kJune10, rulesOf(ScheduleClock::Wall));
  // Encoding and writing take 700 ms; on the step clock every frame would come 700 ms later.
  capture.rig.capture.writer =
      std::make_unique<SlowWriter>(capture.rig.t.loop, capture.rig.files, 700);
  capture.start({{"captureMethod", "disk"}, {"captureEvery", "5"}});
  capture.rig.t.loop.advance(500000);
  EXPECT_EQ(capture.frames, every(kJune10 + 700, 5000, 100));
  EXPECT_TRUE(capture.skipped.empty());
}

TEST(CaptureSchedule, AStepThatOverrunsSkipsToTheNextSlotAndSaysSo) {
  ScheduledCapture capture(kJune10, rulesOf(ScheduleClock::Wall));
  // A 12 s step with a 5 s interval ends after the slots at 5 s and 10 s: the next is at 15 s.
  capture.rig.capture.writer =
      std::make_unique<SlowWriter>(capture.rig.t.loop, capture.rig.files, 12000);
  capture.start({{"captureMethod", "disk"}, {"captureEvery", "5"}});
  capture.rig.t.loop.advance(60000);
  EXPECT_EQ(capture.frames, every(kJune10 + 12000, 15000, 4));
  EXPECT_EQ(capture.skipped, (std::vector<long long>{2, 2, 2, 2}));
  EXPECT_EQ(capture.rig.t.camera.grabs, 5);
  EXPECT_EQ(Capture::slotsSkippedText(2), "Behind the clock: 2 slots skipped");
  EXPECT_EQ(Capture::slotsSkippedText(1), "Behind the clock: 1 slot skipped");
}

TEST(CaptureSchedule, AWindowAcrossMidnightTakesItsFramesEveryNightAndCountsOn) {
  const ScopedEnvironment zone("TZ", "Europe/Berlin");
  // 21:00 in Berlin (summer time, UTC+2); the window is 22:00 to 02:00, every 30 minutes.
  const std::int64_t start = utc(2026y / June / 10, 19);
  std::vector<std::int64_t> nights;
  std::vector<std::int64_t> openings;
  for (int night = 0; night < 3; ++night) {
    const std::int64_t opens = utc(2026y / June / 10, 20) + night * kDayMs;
    openings.push_back(opens);
    nights = joined(nights, every(opens, 30 * kMinuteMs, 8));
  }
  // After the third night it waits for the fourth.
  openings.push_back(utc(2026y / June / 13, 20));
  for (const ScheduleClock clock : {ScheduleClock::Wall, ScheduleClock::Step}) {
    ScheduledCapture capture(start, rulesOf(clock, DailyWindow{22 * 60, 2 * 60}));
    capture.start({{"captureEvery", "30"}, {"timeScale", "minutes"}});
    EXPECT_TRUE(capture.frames.empty());
    capture.rig.t.loop.advance(3 * kDayMs);
    EXPECT_EQ(capture.frames, nights);
    EXPECT_EQ(capture.openings, openings);
    EXPECT_EQ(capture.rig.capture.captureFrames, 24);
    EXPECT_TRUE(capture.skipped.empty());
    EXPECT_TRUE(capture.rig.capture.running());
  }
}

TEST(CaptureSchedule, DaylightSavingChangesGiveNeitherTwoFramesInASlotNorABurst) {
  const ScopedEnvironment zone("TZ", "Europe/Berlin");
  struct Case {
    const char* what;
    std::int64_t start;
    DailyWindow window;
    std::vector<std::int64_t> frames;
  };
  const std::vector<Case> cases = {
      // 01:00 to 04:00 holds two real hours the night the clock goes forward, four the night it
      // goes back.
      {"spring, 01:00-04:00",
       utc(2026y / March / 28, 23),
       {60, 240},
       every(utc(2026y / March / 29, 0), 10 * kMinuteMs, 12)},
      {"autumn, 01:00-04:00",
       utc(2026y / October / 24, 22),
       {60, 240},
       every(utc(2026y / October / 24, 23), 10 * kMinuteMs, 24)},
      // The clock skips 02:30: the window opens when it jumps to 03:00 (01:00 UTC).
      {"spring, 02:30-05:00",
       utc(2026y / March / 29, 0),
       {150, 300},
       every(utc(2026y / March / 29, 1), 10 * kMinuteMs, 12)},
      // The clock shows 02:30 to 03:00 twice with 02:00 to 02:30 between: the window opens
      // twice that night.
      {"autumn, 02:30-03:30",
       utc(2026y / October / 25, 0),
       {150, 210},
       joined(every(utc(2026y / October / 25, 0, 30), 10 * kMinuteMs, 3),
              every(utc(2026y / October / 25, 1, 30), 10 * kMinuteMs, 6))},
  };
  for (const Case& c : cases) {
    ScheduledCapture capture(c.start, rulesOf(ScheduleClock::Wall, c.window));
    capture.start({{"captureEvery", "10"}, {"timeScale", "minutes"}});
    capture.rig.t.loop.advance(8 * kHourMs);
    EXPECT_EQ(capture.frames, c.frames) << c.what;
    EXPECT_TRUE(capture.skipped.empty()) << c.what;
  }

  // A day-long window: the first frame of each day at 06:30 on the local clock, before and
  // after the change.
  ScheduledCapture capture(utc(2026y / March / 27, 12, 30),
                           rulesOf(ScheduleClock::Wall, DailyWindow{390, 1200}));
  capture.start({{"captureEvery", "60"}, {"timeScale", "minutes"}});
  capture.rig.t.loop.advance(3 * kDayMs - kMinuteMs);
  EXPECT_EQ(capture.openings, (std::vector<std::int64_t>{utc(2026y / March / 28, 5, 30),
                                                         utc(2026y / March / 29, 4, 30),
                                                         utc(2026y / March / 30, 4, 30)}));
  // 13:30 to 19:30 on the first afternoon, 06:30 to 19:30 on the next days.
  EXPECT_EQ(capture.frames, joined(joined(every(utc(2026y / March / 27, 12, 30), kHourMs, 7),
                                          every(utc(2026y / March / 28, 5, 30), kHourMs, 14)),
                                   joined(every(utc(2026y / March / 29, 4, 30), kHourMs, 14),
                                          every(utc(2026y / March / 30, 4, 30), kHourMs, 8))));
}

TEST(CaptureSchedule, AClockSetBackOrForwardKeepsOneFramePerInterval) {
  ScheduledCapture capture(kJune10, rulesOf(ScheduleClock::Wall));
  capture.start({{"captureEvery", "10"}});
  capture.rig.t.loop.advance(25000);
  // Set back an hour: the slots follow, the next frame is one interval after the last.
  capture.clock.set(-kHourMs);
  capture.rig.t.loop.advance(30000);
  // Set forward an hour: the hour's slots are skipped, no frame is made up for them.
  capture.clock.set(kHourMs);
  capture.rig.t.loop.advance(20000);
  EXPECT_EQ(capture.loopTimes,
            (std::vector<double>{0, 10000, 20000, 30000, 40000, 50000, 60000, 70000}));
  EXPECT_EQ(capture.skipped, std::vector<long long>{360});
}

TEST(CaptureSchedule, AZoneChangeMovesTheWindowButNoSlot) {
  std::optional<ScopedEnvironment> zone;
  zone.emplace("TZ", "Europe/Berlin");
  // 19:50 in Berlin, the window closes at 20:00, a frame every 5 minutes.
  const std::int64_t start = utc(2026y / June / 10, 17, 50);
  ScheduledCapture capture(start, rulesOf(ScheduleClock::Wall, DailyWindow{390, 1200}));
  capture.start({{"captureEvery", "5"}, {"timeScale", "minutes"}});
  capture.rig.t.loop.advance(7 * kMinuteMs);
  // The machine moves to New York, where it is 13:57.
  zone.reset();
  zone.emplace("TZ", "America/New_York");
  capture.rig.t.loop.advance(kDayMs);
  // On until 20:00 in New York (00:00 UTC), then from 06:30 there.
  EXPECT_EQ(capture.frames, joined(every(start, 5 * kMinuteMs, 74),
                                   every(utc(2026y / June / 11, 10, 30), 5 * kMinuteMs, 90)));
  EXPECT_EQ(capture.openings, std::vector<std::int64_t>{utc(2026y / June / 11, 10, 30)});
}

TEST(CaptureSchedule, TheEndTimeEndsTheCaptureEvenWhileItWaitsForTheWindow) {
  const ScopedEnvironment zone("TZ", "UTC");
  {
    ScheduledCapture capture(kJune10, rulesOf(ScheduleClock::Wall, std::nullopt, kJune10 + 95000),
                             1);
    capture.start({{"captureEvery", "10"}});
    capture.rig.t.loop.advance(200000);
    EXPECT_EQ(capture.frames, every(kJune10, 10000, 10));
    EXPECT_EQ(capture.stops, std::vector<std::string>{""});
    EXPECT_GE(capture.stoppedAt, 95000);
    EXPECT_LE(capture.stoppedAt, 96000);
  }
  // 12:00 UTC, the window opens at 22:00, the end comes at 12:30.
  ScheduledCapture capture(
      kJune10,
      rulesOf(ScheduleClock::Step, DailyWindow{22 * 60, 23 * 60}, kJune10 + 30 * kMinuteMs), 1);
  capture.start({{"captureEvery", "10"}});
  capture.rig.t.loop.advance(kDayMs);
  EXPECT_TRUE(capture.frames.empty());
  EXPECT_EQ(capture.stops, std::vector<std::string>{""});
  EXPECT_GE(capture.stoppedAt, 30 * kMinuteMs);
  EXPECT_LE(capture.stoppedAt, 30 * kMinuteMs + 1000);
}

ScheduleRules sunRules(ScheduleClock clock, const char* marks, double latitude, double longitude) {
  ScheduleRules rules = rulesOf(clock);
  rules.daylight = *DaylightWindow::parseMarks(marks);
  rules.daylight->place = {latitude, longitude};
  return rules;
}

// Madrid across the end of summer time: each day's frames run from its sunrise to its sunset,
// published as 08:35-19:22 (CEST) on the 24th and 07:36-18:21 (CET) on the 25th.
TEST(CaptureSchedule, AWindowFromTheSunOpensAtEachDaysSunriseAcrossADaylightSavingChange) {
  const ScopedEnvironment zone("TZ", "Europe/Madrid");
  for (const ScheduleClock clock : {ScheduleClock::Step, ScheduleClock::Wall}) {
    // 20:00 CEST on the 23rd.
    ScheduledCapture capture(utc(2026y / October / 23, 18),
                             sunRules(clock, "sunrise-sunset", 40.4168, -3.7038));
    capture.start({{"captureEvery", "10"}, {"timeScale", "minutes"}});
    capture.rig.t.loop.advance(2 * kDayMs + 6 * kHourMs);
    const std::int64_t published[][2] = {
        {utc(2026y / October / 24, 6, 35), utc(2026y / October / 24, 17, 22)},
        {utc(2026y / October / 25, 6, 36), utc(2026y / October / 25, 17, 21)},
    };
    ASSERT_EQ(capture.openings.size(), 3u);
    std::size_t frame = 0;
    for (int day = 0; day < 2; ++day) {
      EXPECT_NEAR(capture.openings[day], published[day][0], kMinuteMs);
      // Every frame of the day lies inside the window, the last within one interval of sunset.
      const std::size_t first = frame;
      while (frame < capture.frames.size() && capture.frames[frame] < published[day][1] + kMinuteMs)
        ++frame;
      ASSERT_GT(frame, first);
      // On the step clock the first frame comes at sunrise, on the wall clock at the next slot.
      EXPECT_GE(capture.frames[first], published[day][0] - kMinuteMs);
      EXPECT_LE(capture.frames[first], published[day][0] + kMinuteMs +
                                           (clock == ScheduleClock::Wall ? 10 * kMinuteMs : 1000));
      EXPECT_GT(capture.frames[frame - 1], published[day][1] - 10 * kMinuteMs - kMinuteMs);
      EXPECT_EQ(static_cast<long long>(frame - first),
                (capture.frames[frame - 1] - capture.frames[first]) / (10 * kMinuteMs) + 1);
    }
    EXPECT_EQ(frame, capture.frames.size());
    EXPECT_TRUE(capture.polar.empty());
  }
}

// Tromsø from a December week of polar night into January: the capture says so once, waits
// for the first sunrise in weeks, and takes nothing before it.
TEST(CaptureSchedule, PolarNightAndMidnightSunAreSaidOnceAndGiveNoFramesOrFramesAllDay) {
  const ScopedEnvironment zone("TZ", "Europe/Oslo");
  {
    ScheduledCapture capture(utc(2026y / December / 20, 11),
                             sunRules(ScheduleClock::Wall, "sunrise-sunset", 69.6492, 18.9553));
    capture.start({{"captureEvery", "30"}, {"timeScale", "minutes"}});
    capture.rig.t.loop.advance(20 * kDayMs);
    EXPECT_TRUE(capture.frames.empty());
    EXPECT_EQ(capture.polar,
              std::vector<DaylightWindow::DayKind>{DaylightWindow::DayKind::PolarNight});
    ASSERT_EQ(capture.openings.size(), 1u);
    // The sun comes back in the middle of January, around noon.
    const LocalTime opens = LocalTime::at(capture.openings[0]);
    EXPECT_EQ(opens.date.month(), January);
    EXPECT_GE(static_cast<unsigned>(opens.date.day()), 10u);
    EXPECT_LE(static_cast<unsigned>(opens.date.day()), 18u);
    EXPECT_GE(opens.hour, 10);
    EXPECT_LE(opens.hour, 12);
  }
  ScheduledCapture capture(utc(2026y / June / 20, 10),
                           sunRules(ScheduleClock::Wall, "sunrise-sunset", 69.6492, 18.9553));
  capture.start({{"captureEvery", "60"}, {"timeScale", "minutes"}});
  capture.rig.t.loop.advance(3 * kDayMs - kMinuteMs);
  EXPECT_EQ(capture.frames, every(utc(2026y / June / 20, 10), kHourMs, 72));
  EXPECT_EQ(capture.polar,
            std::vector<DaylightWindow::DayKind>{DaylightWindow::DayKind::MidnightSun});
  EXPECT_TRUE(capture.openings.empty());
}

}  // namespace
}  // namespace kadrel

#pragma once

#include <cstdint>
#include <optional>

#include "capture/DaylightWindow.h"

namespace kadrel {

// Which clock spaces the frames of a capture.
enum class ScheduleClock {
  // The interval counts from the end of each step, on the loop's clock.
  Step,
  // Frame k is due at start + k x interval on the wall clock, whatever the steps take.
  Wall,
};

// A daily stretch of local time in minutes after midnight, from start (included) to end (not
// included); it crosses midnight when end comes before start.
struct DailyWindow {
  int startMinute = 0;
  int endMinute = 0;

  bool holds(int minuteOfDay) const;
};

// When the frames of a capture are due, beyond its interval.
struct ScheduleRules {
  ScheduleClock clock = ScheduleClock::Step;
  // Frames only while the local clock is inside this window, or only while the sun's window of
  // the day holds (at most one of the two).
  std::optional<DailyWindow> window;
  std::optional<DaylightWindow> daylight;
  // The capture ends once the wall clock reaches this moment (ms since 1970 UTC).
  std::optional<std::int64_t> untilMs;
};

// A moment read on both clocks at once: the loop's, which never jumps, and the wall clock.
struct ScheduleMoment {
  double loopMs = 0;
  std::int64_t wallMs = 0;
};

// What to do when a step may be due.
struct ScheduleDecision {
  // Take a frame now; otherwise ask again after waitMs.
  bool take = false;
  double waitMs = 0;
  // Wall-clock slots that went by without a frame because a step overran or the machine was late.
  long long skippedSlots = 0;
  // The wait is for the window, which opens at this wall-clock moment.
  std::optional<std::int64_t> windowOpensMs;
  // The sun's window has begun a stretch of midnight sun or polar night: told once per stretch.
  std::optional<DaylightWindow::DayKind> polarDays;
};

// The timing rules of one capture, kept apart from the engine so that they are exact and can be
// checked moment by moment. It reads no clock: each call is handed the moment it is made at.
//
// Wall-clock slots are counted in UTC, so a daylight-saving or time-zone change moves none of
// them; only the daily window follows the local clock. Each slot is taken at most once, and a
// late step never makes up for the slots it missed. When the system sets the wall clock back,
// the slots go back with it, so the next frame still comes one interval after the last one;
// when it sets it forward, the slots in between are skipped like those of an overrun.
class CaptureSchedule {
 public:
  // A wait that ends up to this late still takes its slot (timers and clocks are not exact).
  static constexpr double kLateToleranceMs = 1000;
  // The wall clock may run this much slower than the loop's clock, plus a thousandth of the time
  // between two readings, before it counts as set back.
  static constexpr double kJumpToleranceMs = 2000;

  CaptureSchedule(ScheduleRules rules, long long intervalMs);

  // Called at the start, whenever a wait that it asked for is over, and when the next step may
  // be due: on the step clock once the interval after a step has passed, on the wall clock as
  // soon as a step ended.
  ScheduleDecision next(ScheduleMoment now);
  // Whether the capture has reached its end time.
  bool ended(std::int64_t wallMs) const;
  const ScheduleRules& rules() const { return rules_; }

  // Whether the daily window (if any) holds at a moment, the first moment after it at which the
  // window opens, and the first at which it closes.
  bool windowHolds(std::int64_t wallMs) const;
  std::int64_t nextOpening(std::int64_t wallMs) const;
  std::int64_t nextClosing(std::int64_t wallMs) const;

 private:
  void followClockChanges(ScheduleMoment now);
  ScheduleDecision decide(ScheduleMoment now);
  void notePolarDays(std::int64_t wallMs, ScheduleDecision& decision);
  // The first moment after wallMs at which the window may change and holds (or not).
  std::int64_t nextChange(std::int64_t wallMs, bool holds) const;
  std::int64_t slotTime(long long slot) const;
  // The first slot due at or after a moment.
  long long firstSlotFrom(std::int64_t wallMs) const;
  ScheduleDecision take();
  ScheduleDecision wait(double ms, long long skipped = 0,
                        std::optional<std::int64_t> windowOpensMs = std::nullopt);

  ScheduleRules rules_;
  long long intervalMs_;
  // The wall-clock moment of slot 0, and the slot that the next frame takes.
  std::optional<std::int64_t> originMs_;
  long long nextSlot_ = 0;
  // The last decision was a wait, so this call ends it (and may be a little late).
  bool waiting_ = false;
  std::optional<ScheduleMoment> lastSeen_;
  DaylightWindow::DayKind toldDays_ = DaylightWindow::DayKind::Ordinary;
};

}  // namespace kadrel

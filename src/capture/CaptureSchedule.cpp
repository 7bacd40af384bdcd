/*
 * Decides, each time it is asked, whether a frame is due now or how long to wait. A call to next
 * first reconciles the wall clock with the loop's clock, then decides, then adds news of polar
 * days. On the wall clock, frames sit on a fixed grid of slots counted from an origin, and
 * nextSlot_ moves along it as slots are taken or passed over. The daily window, from fixed minutes
 * or from the sun, is tested by windowHolds, and nextChange searches for its next opening or
 * closing. take and wait build the answers and record in waiting_ which was given last, which sets
 * how much lateness the next call forgives.
 */
#include "capture/CaptureSchedule.h"

#include <algorithm>
#include <vector>

#include "format/LocalTime.h"

namespace kadrel {

namespace {

constexpr std::int64_t kDayMs = 24 * 60 * 60 * 1000;
// Days to look ahead for the window's next change: a polar night or a midnight sun lasts at
// most half a year.
constexpr int kChangeSearchDays = 190;

// Division truncates toward zero, so only a positive remainder needs the extra one: 10 by 3 gives
// 4, -10 by 3 gives -3. The divisor must be positive.
long long ceilDiv(std::int64_t value, long long divisor) {
  return value / divisor + (value % divisor > 0 ? 1 : 0);
}

}  // namespace

// The start minute is inside and the end minute outside. A start after the end spans midnight:
// from 1320 to 360, minutes 1380 and 359 are held and 360 is not. Equal minutes hold nothing.
bool DailyWindow::holds(int minuteOfDay) const {
  if (startMinute <= endMinute) return minuteOfDay >= startMinute && minuteOfDay < endMinute;
  return minuteOfDay >= startMinute || minuteOfDay < endMinute;
}

// An interval of at least 1 keeps the slot arithmetic from dividing by zero.
CaptureSchedule::CaptureSchedule(ScheduleRules rules, long long intervalMs)
    : rules_(rules), intervalMs_(std::max(intervalMs, 1LL)) {}

ScheduleDecision CaptureSchedule::next(ScheduleMoment now) {
  // This must come before decide, because it sets the origin that slotTime and firstSlotFrom
  // dereference.
  followClockChanges(now);
  ScheduleDecision decision = decide(now);
  notePolarDays(now.wallMs, decision);
  return decision;
}

ScheduleDecision CaptureSchedule::decide(ScheduleMoment now) {
  const bool wall = rules_.clock == ScheduleClock::Wall;
  if (!windowHolds(now.wallMs)) {
    const std::int64_t opens = nextOpening(now.wallMs);
    // Slots of the closed window pass silently: nothing was late.
    if (wall) nextSlot_ = firstSlotFrom(opens);
    // On the wall clock the wait runs to the first slot at or after the opening, so it may end
    // later than the opening that is reported.
    const std::int64_t wakeMs = wall ? slotTime(nextSlot_) : opens;
    return wait(static_cast<double>(wakeMs - now.wallMs), 0, opens);
  }
  if (!wall) return take();
  const std::int64_t lateMs = now.wallMs - slotTime(nextSlot_);
  if (lateMs < 0) return wait(static_cast<double>(-lateMs));
  // A step that ends after the next slot began has overrun it; a wait may end a little late.
  if (lateMs <= (waiting_ ? kLateToleranceMs : 0)) {
    ++nextSlot_;
    return take();
  }
  // With the origin at 0 and a 5000 ms interval, a step that ends at 5300 has overrun slot 1:
  // behind is 2, one slot is skipped and the wait is 4700 ms.
  const long long behind = firstSlotFrom(now.wallMs);
  const long long skipped = behind - nextSlot_;
  nextSlot_ = behind;
  return wait(static_cast<double>(slotTime(behind) - now.wallMs), skipped);
}

void CaptureSchedule::notePolarDays(std::int64_t wallMs, ScheduleDecision& decision) {
  if (!rules_.daylight) return;
  const DaylightWindow::DayKind kind = rules_.daylight->spanOn(LocalTime::at(wallMs).date).kind;
  if (kind != toldDays_ && kind != DaylightWindow::DayKind::Ordinary) decision.polarDays = kind;
  // Ordinary days are remembered too, though not reported, so a later polar spell is told again
  // while each further day of the same spell stays quiet.
  toldDays_ = kind;
}

bool CaptureSchedule::ended(std::int64_t wallMs) const {
  return rules_.untilMs && wallMs >= *rules_.untilMs;
}

void CaptureSchedule::followClockChanges(ScheduleMoment now) {
  if (!originMs_) originMs_ = now.wallMs;
  if (lastSeen_) {
    const double loopPassed = now.loopMs - lastSeen_->loopMs;
    const double wallPassed = static_cast<double>(now.wallMs - lastSeen_->wallMs);
    const double drift = wallPassed - loopPassed;
    // Only a clock set back moves the origin. If the loop passes 10 seconds while the wall goes
    // back 3590, the drift is -3600 seconds and the slots move back with it, instead of lying an
    // hour too far ahead. A jump forward shows up as lateness in decide. The allowance grows by a
    // thousandth of the time passed, so slow disagreement between the clocks is not taken for a
    // jump.
    if (drift < -(kJumpToleranceMs + loopPassed / 1000)) {
      *originMs_ += static_cast<std::int64_t>(drift);
    }
  }
  lastSeen_ = now;
}

bool CaptureSchedule::windowHolds(std::int64_t wallMs) const {
  // The sun's window takes precedence: when it is set, the fixed window is not consulted.
  if (rules_.daylight) {
    // With its offsets a day's window may reach into the day before or after.
    const std::chrono::sys_days today = LocalTime::at(wallMs).date;
    for (int day = -1; day <= 1; ++day) {
      if (rules_.daylight->spanOn(today + std::chrono::days(day)).holds(wallMs)) return true;
    }
    return false;
  }
  return !rules_.window || rules_.window->holds(LocalTime::at(wallMs).minuteOfDay());
}

std::int64_t CaptureSchedule::nextOpening(std::int64_t wallMs) const {
  return nextChange(wallMs, true);
}

std::int64_t CaptureSchedule::nextClosing(std::int64_t wallMs) const {
  return nextChange(wallMs, false);
}

std::int64_t CaptureSchedule::nextChange(std::int64_t wallMs, bool holds) const {
  // With no window it is open at all times, so the opening is now and the closing is put beyond
  // the search range.
  if (!rules_.window && !rules_.daylight)
    return holds ? wallMs : wallMs + kChangeSearchDays * kDayMs;
  const std::chrono::sys_days today = LocalTime::at(wallMs).date;
  // The search starts a day early because yesterday's span can close today.
  for (int day = -1; day <= kChangeSearchDays; ++day) {
    const std::chrono::year_month_day date(today + std::chrono::days(day));
    std::vector<std::int64_t> changes;
    if (rules_.daylight) {
      const DaylightWindow::Span span = rules_.daylight->spanOn(date);
      if (!span.empty()) changes = {span.opensMs, span.closesMs};
    } else {
      changes = LocalTime::momentsAt(date, rules_.window->startMinute);
      for (const std::int64_t ends : LocalTime::momentsAt(date, rules_.window->endMinute))
        changes.push_back(ends);
    }
    // A window across midnight ends before it starts within one date, so the moments need sorting
    // for the first match to be the earliest.
    std::sort(changes.begin(), changes.end());
    for (const std::int64_t change : changes) {
      // Testing the window at the change itself passes over a closing that a neighbouring day's
      // span still covers.
      if (change > wallMs && windowHolds(change) == holds) return change;
    }
  }
  // No change was found, so this is only a time to look again; callers must test the window there
  // before relying on it.
  return wallMs + kDayMs;
}

std::int64_t CaptureSchedule::slotTime(long long slot) const {
  // Slots are computed from the origin rather than from the last frame, so small delays do not add
  // up.
  return *originMs_ + slot * intervalMs_;
}

long long CaptureSchedule::firstSlotFrom(std::int64_t wallMs) const {
  // The result never falls below nextSlot_, so a slot already used is not given out twice.
  return std::max(nextSlot_, ceilDiv(wallMs - *originMs_, intervalMs_));
}

ScheduleDecision CaptureSchedule::take() {
  waiting_ = false;
  ScheduleDecision decision;
  decision.take = true;
  return decision;
}

ScheduleDecision CaptureSchedule::wait(double ms, long long skipped,
                                       std::optional<std::int64_t> windowOpensMs) {
  waiting_ = true;
  ScheduleDecision decision;
  decision.waitMs = std::max(ms, 0.0);
  decision.skippedSlots = skipped;
  decision.windowOpensMs = windowOpensMs;
  return decision;
}

}  // namespace kadrel

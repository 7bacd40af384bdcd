/*
 * Turns an interval, a frame count, a frame's size and the free space into an estimate and words
 * it for printing. The static counters work from time alone: one takes a plain duration, the other
 * walks a schedule from opening to closing. The remaining methods read the plan's own fields and
 * change nothing: the storage needed is computed once in diskBytes, and the fit test, the printed
 * lines and the warning all build on it. A plan without a frame count takes a separate path and is
 * described by the hour.
 */
#include "capture/CapturePlan.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>

#include "capture/CaptureSchedule.h"
#include "format/Duration.h"
#include "format/LocalTime.h"

namespace kadrel {

namespace {

constexpr double kHourMs = 3600 * 1000;

std::string framesWord(long long frames) {
  return std::to_string(frames) + (frames == 1 ? " frame" : " frames");
}

std::string rateText(double framesPerSecond) {
  char text[32];
  std::snprintf(text, sizeof text, "%g fps", framesPerSecond);
  return text;
}

}  // namespace

// The division rounds up because the first frame falls at the start: 10000 ms at 3000 ms gives 3 +
// 1 = 4 frames, at 0, 3, 6 and 9 seconds, while 9000 ms gives 3, as a frame due exactly at the end
// is not taken. A capture of no length, or without a usable interval, still counts one frame.
long long CapturePlan::framesIn(long long durationMs, long long intervalMs) {
  if (intervalMs <= 0) return 1;
  return std::max(1LL, durationMs / intervalMs + (durationMs % intervalMs > 0 ? 1 : 0));
}

// intervalMs must be above zero here, since frameCount divides by it.
std::vector<CapturePlan::DayFrames> CapturePlan::framesByDay(const CaptureSchedule& schedule,
                                                             std::int64_t startMs,
                                                             std::int64_t endMs,
                                                             long long intervalMs) {
  using std::chrono::days;
  using std::chrono::sys_days;
  std::vector<DayFrames> byDay;
  const sys_days first = LocalTime::at(startMs).date;
  // The end is exclusive, so a capture that ends at midnight adds no empty entry for the next day;
  // the max keeps at least the starting day.
  const sys_days last = LocalTime::at(std::max(startMs, endMs - 1)).date;
  for (sys_days day = first; day <= last; day += days(1)) byDay.push_back({day, 0});
  const auto frameCount = [intervalMs](std::int64_t opensMs, std::int64_t untilMs) {
    // Frames at opensMs + k x interval before untilMs.
    const std::int64_t span = untilMs - opensMs;
    return span <= 0 ? 0LL : span / intervalMs + (span % intervalMs > 0 ? 1 : 0);
  };
  std::int64_t opens = schedule.windowHolds(startMs) ? startMs : schedule.nextOpening(startMs);
  while (opens < endMs) {
    if (!schedule.windowHolds(opens)) {
      // No opening in sight: look again a day on.
      opens = schedule.nextOpening(opens);
      continue;
    }
    const std::int64_t closes = std::min(schedule.nextClosing(opens), endMs);
    // A stretch that goes past midnight gives each day the frames that fall in it.
    for (std::int64_t from = opens; from < closes;) {
      const sys_days day = LocalTime::at(from).date;
      const std::int64_t dayEnds = LocalTime::momentsAt(day + days(1), 0).front();
      const std::int64_t until = std::min(dayEnds, closes);
      // Both counts run from the opening, so the interval keeps its phase across midnight. Open
      // from 23:50 to 00:20 at 7 minutes, the first day gets 2 frames and the next 5 - 2 = 3. The
      // index works because byDay holds one entry per date from first on.
      byDay[static_cast<std::size_t>((day - first).count())].frames +=
          frameCount(opens, until) - frameCount(opens, from);
      from = until;
    }
    opens = schedule.nextOpening(closes);
  }
  return byDay;
}

std::string CapturePlan::bytesText(std::uint64_t bytes) {
  static const char* const kUnits[] = {"KB", "MB", "GB", "TB", "PB", "EB"};
  if (bytes < 1024) return std::to_string(bytes) + " B";
  double value = static_cast<double>(bytes) / 1024;
  std::size_t unit = 0;
  // The second condition keeps the index inside kUnits, so the largest unit takes whatever is
  // left. 1536 bytes give 1.5 KB.
  while (value >= 1024 && unit + 1 < std::size(kUnits)) {
    value /= 1024;
    ++unit;
  }
  char text[32];
  std::snprintf(text, sizeof text, "%.1f %s", value, kUnits[unit]);
  return text;
}

std::string CapturePlan::freeSpaceText(std::uint64_t freeBytes) {
  // Integer division drops the remainder, so anything under one megabyte shows as 0.
  return std::to_string(freeBytes / 1024 / 1024) + " Mb free";
}

// Without a frame count this is 0, so fits() holds and warning() stays empty for a capture that
// runs until stopped.
std::uint64_t CapturePlan::diskBytes() const {
  return frames ? static_cast<std::uint64_t>(*frames) * frameBytes : 0;
}

bool CapturePlan::fits() const {
  return diskBytes() <= freeBytes;
}

std::vector<std::string> CapturePlan::lines() const {
  const std::string each = " at " + bytesText(frameBytes) + " a frame";
  const std::string free = freeSpaceText(freeBytes) + " in " + storage.string();
  if (!frames) {
    const long long perHour = framesIn(static_cast<long long>(kHourMs), intervalMs);
    const std::uint64_t bytesPerHour = static_cast<std::uint64_t>(perHour) * frameBytes;
    std::string room;
    // Frames of size zero would make the division below divide by zero, so the room is left out.
    if (bytesPerHour > 0) {
      const double seconds =
          3600 * static_cast<double>(freeBytes) / static_cast<double>(bytesPerHour);
      // Whole hours, or whole minutes under an hour: the rest is noise.
      const double unit = seconds >= 3600 ? 3600 : 60;
      // At 720 MB an hour, 7500 MB free last 37500 seconds, shown as 10 hours; 302 MB last 1510
      // seconds, shown as 25 minutes.
      room = ", room for " + durationText(std::floor(seconds / unit) * unit);
    }
    return {framesWord(perHour) + " an hour, " + durationText(perHour / framesPerSecond) +
                " of video at " + rateText(framesPerSecond),
            bytesText(bytesPerHour) + " an hour" + each + "; " + free + room};
  }
  const std::string upTo = atMost ? "up to " : "";
  return {upTo + framesWord(*frames) + ", " + durationText(*frames / framesPerSecond) +
              " of video at " + rateText(framesPerSecond),
          upTo + bytesText(diskBytes()) + " for the frames" + each + "; " + free};
}

std::optional<std::string> CapturePlan::warning() const {
  if (fits()) return std::nullopt;
  return "The frames will not fit: " + bytesText(diskBytes()) + " needed, " +
         freeSpaceText(freeBytes) + " in " + storage.string();
}

}  // namespace kadrel

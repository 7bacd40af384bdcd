#include "capture/CapturePlan.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>

#include "capture/CaptureSchedule.h"
#include "format/Duration.h"
#include "format/LocalTime.h"
#include "platform/Translation.h"

namespace kadrel {

namespace {

constexpr double kHourMs = 3600 * 1000;

std::string rateText(double framesPerSecond) {
  char text[32];
  std::snprintf(text, sizeof text, "%g fps", framesPerSecond);
  return text;
}

}  // namespace

std::string CapturePlan::framesText(long long frames) {
  return fillIn(trPlural("{1} frame", "{1} frames", static_cast<unsigned long>(frames)),
                {std::to_string(frames)});
}

long long CapturePlan::framesIn(long long durationMs, long long intervalMs) {
  if (intervalMs <= 0) return 1;
  return std::max(1LL, durationMs / intervalMs + (durationMs % intervalMs > 0 ? 1 : 0));
}

std::vector<CapturePlan::DayFrames> CapturePlan::framesByDay(const CaptureSchedule& schedule,
                                                             std::int64_t startMs,
                                                             std::int64_t endMs,
                                                             long long intervalMs) {
  using std::chrono::days;
  using std::chrono::sys_days;
  std::vector<DayFrames> byDay;
  const sys_days first = LocalTime::at(startMs).date;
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
  while (value >= 1024 && unit + 1 < std::size(kUnits)) {
    value /= 1024;
    ++unit;
  }
  char text[32];
  std::snprintf(text, sizeof text, "%.1f %s", value, kUnits[unit]);
  return text;
}

std::string CapturePlan::freeSpaceText(std::uint64_t freeBytes) {
  return fillIn(tr("{1} Mb free"), {std::to_string(freeBytes / 1024 / 1024)});
}

std::uint64_t CapturePlan::diskBytes() const {
  return frames ? static_cast<std::uint64_t>(*frames) * frameBytes : 0;
}

bool CapturePlan::fits() const {
  return diskBytes() <= freeBytes;
}

std::vector<std::string> CapturePlan::lines() const {
  const std::string each = bytesText(frameBytes);
  const std::string free = freeSpaceText(freeBytes);
  if (!frames) {
    const long long perHour = framesIn(static_cast<long long>(kHourMs), intervalMs);
    const std::uint64_t bytesPerHour = static_cast<std::uint64_t>(perHour) * frameBytes;
    std::string room;
    if (bytesPerHour > 0) {
      const double seconds =
          3600 * static_cast<double>(freeBytes) / static_cast<double>(bytesPerHour);
      // Whole hours, or whole minutes under an hour: the rest is noise.
      const double unit = seconds >= 3600 ? 3600 : 60;
      room = fillIn(tr(", room for {1}"), {durationText(std::floor(seconds / unit) * unit)});
    }
    return {fillIn(tr("{1} an hour, {2} of video at {3}"),
                   {framesText(perHour), durationText(perHour / framesPerSecond),
                    rateText(framesPerSecond)}),
            fillIn(tr("{1} an hour at {2} a frame; {3} in {4}"),
                   {bytesText(bytesPerHour), each, free, storage.string()}) +
                room};
  }
  const std::string video = durationText(*frames / framesPerSecond);
  if (atMost) {
    return {fillIn(tr("up to {1}, {2} of video at {3}"),
                   {framesText(*frames), video, rateText(framesPerSecond)}),
            fillIn(tr("up to {1} for the frames at {2} a frame; {3} in {4}"),
                   {bytesText(diskBytes()), each, free, storage.string()})};
  }
  return {fillIn(tr("{1}, {2} of video at {3}"),
                 {framesText(*frames), video, rateText(framesPerSecond)}),
          fillIn(tr("{1} for the frames at {2} a frame; {3} in {4}"),
                 {bytesText(diskBytes()), each, free, storage.string()})};
}

std::optional<std::string> CapturePlan::warning() const {
  if (fits()) return std::nullopt;
  return fillIn(tr("The frames will not fit: {1} needed, {2} in {3}"),
                {bytesText(diskBytes()), freeSpaceText(freeBytes), storage.string()});
}

}  // namespace kadrel

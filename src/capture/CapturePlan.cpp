#include "capture/CapturePlan.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>

#include "platform/Duration.h"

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

long long CapturePlan::framesIn(long long durationMs, long long intervalMs) {
  if (intervalMs <= 0) return 1;
  return std::max(1LL, durationMs / intervalMs + (durationMs % intervalMs > 0 ? 1 : 0));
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
  return std::to_string(freeBytes / 1024 / 1024) + " Mb free";
}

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
    if (bytesPerHour > 0) {
      const double seconds =
          3600 * static_cast<double>(freeBytes) / static_cast<double>(bytesPerHour);
      // Whole hours, or whole minutes under an hour: the rest is noise.
      const double unit = seconds >= 3600 ? 3600 : 60;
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

#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace kadrel {

class CaptureSchedule;

// What a capture will take, worked out before it runs: how many frames, how long a video they
// make and how much storage they need beside what is free. The same estimate serves the planner
// and the start of a capture.
struct CapturePlan {
  // A video made at this rate when nothing else is said: the preview's default.
  static constexpr double kDefaultFramesPerSecond = 30;

  long long intervalMs = 0;
  // Nothing: the capture runs until it is stopped.
  std::optional<long long> frames;
  // The count is the most the capture takes (a daily window may leave some out).
  bool atMost = false;
  double framesPerSecond = kDefaultFramesPerSecond;
  std::uint64_t frameBytes = 0;
  std::uint64_t freeBytes = 0;
  // The folder whose free space was read.
  std::filesystem::path storage;

  // The frames a capture takes on one local day.
  struct DayFrames {
    std::chrono::year_month_day date;
    long long frames = 0;
  };

  // The frames of a capture that lasts durationMs: the first at the start, one per interval.
  static long long framesIn(long long durationMs, long long intervalMs);
  // The frames of a capture from startMs to endMs (wall clock) under the daily window of
  // schedule, day by day from the day it starts to the day it ends: each time the window opens
  // it takes a frame at once and then one per interval.
  static std::vector<DayFrames> framesByDay(const CaptureSchedule& schedule, std::int64_t startMs,
                                            std::int64_t endMs, long long intervalMs);
  // "1.2 MB": 1024-based units, one decimal from KB on.
  static std::string bytesText(std::uint64_t bytes);
  // "7168 Mb free": free space in whole megabytes, as the capture screen shows it; every text
  // that tells free space says it so.
  static std::string freeSpaceText(std::uint64_t freeBytes);

  std::uint64_t diskBytes() const;
  bool fits() const;
  // The estimate as printed: the frames and the video, then the storage.
  std::vector<std::string> lines() const;
  // Why the frames will not fit, when they will not.
  std::optional<std::string> warning() const;
};

}  // namespace kadrel

#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace kadrel {

// What the status page of a capture shows at one moment.
struct StatusSnapshot {
  // Waiting for the camera's first picture, capturing, or ended.
  enum class State { Waiting, Capturing, Ended };
  State state = State::Waiting;
  int frames = 0;
  // Set when the capture stops after a number of frames.
  std::optional<long long> frameLimit;
  long long intervalSeconds = 0;
  long long elapsedSeconds = 0;
  // Until the frame or time limit; nothing when the capture runs until it is stopped.
  std::optional<long long> remainingSeconds;
  // Free on the capture folder's storage as of the latest frame; nothing before it.
  std::optional<std::uint64_t> freeBytes;
  // Frames on disk not yet copied to the capture's mirror; nothing when it has none.
  std::optional<std::size_t> mirrorWaiting;
  // The latest frame as JPEG; nothing before the first one is coded.
  std::shared_ptr<const std::string> frameJpeg;
};

}  // namespace kadrel

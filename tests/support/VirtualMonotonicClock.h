#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>

#include "platform/ffmpeg/MonotonicClock.h"

namespace kadrel {

// A camera's deadline clock that moves only when the test moves it, from any thread, and counts
// how often it was read: while FFmpeg waits on the network it asks about every 100 ms, and stops
// asking once it has given up.
class VirtualMonotonicClock : public MonotonicClock {
 public:
  std::chrono::nanoseconds now() const override {
    ++reads_;
    return std::chrono::nanoseconds(nowNs_.load());
  }
  void advance(std::chrono::nanoseconds time) { nowNs_ += time.count(); }
  std::int64_t reads() const { return reads_; }

 private:
  std::atomic<std::int64_t> nowNs_{0};
  mutable std::atomic<std::int64_t> reads_{0};
};

}  // namespace kadrel

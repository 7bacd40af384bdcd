#pragma once

#include <chrono>

namespace kadrel {

// The clock of a camera's deadlines: time since some fixed moment, never going back. Read from
// the camera's worker thread (FFmpeg asks for it while it waits on the network), so any thread.
class MonotonicClock {
 public:
  virtual ~MonotonicClock() = default;
  virtual std::chrono::nanoseconds now() const = 0;

  // The steady clock of the machine.
  static const MonotonicClock& steady();
};

inline const MonotonicClock& MonotonicClock::steady() {
  class Steady final : public MonotonicClock {
   public:
    std::chrono::nanoseconds now() const override {
      return std::chrono::steady_clock::now().time_since_epoch();
    }
  };
  static const Steady clock;
  return clock;
}

}  // namespace kadrel

#pragma once

#include <cstdint>

#include "platform/WallClock.h"
#include "support/VirtualLoop.h"

namespace kadrel {

// A wall clock that runs with the virtual loop from a given moment and that a test can set
// forward or back, as the system does.
class VirtualWallClock : public WallClock {
 public:
  VirtualWallClock(const VirtualLoop& loop, std::int64_t startMs)
      : loop_(loop), startMs_(startMs) {}

  std::int64_t nowMs() const override {
    return startMs_ + static_cast<std::int64_t>(loop_.now()) + shiftMs_;
  }
  // Sets the clock ms later (or earlier, below 0) than it was.
  void set(std::int64_t ms) { shiftMs_ += ms; }

 private:
  const VirtualLoop& loop_;
  std::int64_t startMs_;
  std::int64_t shiftMs_ = 0;
};

}  // namespace kadrel

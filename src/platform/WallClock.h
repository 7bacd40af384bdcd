#pragma once

#include <cstdint>

namespace kadrel {

// The system's calendar clock, in milliseconds since 1970-01-01 00:00 UTC. Unlike the loop's
// clock it can jump: the system may set it back or forward at any moment. Virtual so that tests
// give one that follows the virtual loop and can be set. Any thread.
class WallClock {
 public:
  // The system's own clock, for those who are handed no other. Lives for the process.
  static const WallClock& system();

  virtual ~WallClock() = default;
  virtual std::int64_t nowMs() const;
};

}  // namespace kadrel

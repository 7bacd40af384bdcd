#include "platform/WallClock.h"

#include <chrono>

namespace kadrel {

const WallClock& WallClock::system() {
  static const WallClock clock;
  return clock;
}

std::int64_t WallClock::nowMs() const {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

}  // namespace kadrel

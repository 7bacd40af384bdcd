#include "support/VirtualLoop.h"

namespace kadrel {

void VirtualLoop::runUntilIdle() {
  for (;;) {
    waitForBackgroundWork();
    bool ran = runPosted();
    while (runNextDueBy(now_)) ran = true;
    if (!ran && pendingBackgroundWork() <= 0) return;
  }
}

void VirtualLoop::advance(double ms) {
  const double target = now_ + ms;
  for (;;) {
    runUntilIdle();
    const auto due = nextDue();
    if (!due || *due > target) break;
    now_ = std::max(now_, *due);
  }
  now_ = target;
  runUntilIdle();
}

}  // namespace kadrel

#include "QtEventLoop.h"

#include <algorithm>
#include <cmath>

namespace kadrel {

QtEventLoop::QtEventLoop() {
  clock_.start();
  timer_.setSingleShot(true);
  timer_.setTimerType(Qt::PreciseTimer);
  connect(&timer_, &QTimer::timeout, this, [this] { runDue(); });
}

double QtEventLoop::now() const {
  return clock_.nsecsElapsed() / 1e6;
}

void QtEventLoop::wake() {
  // At most one queued run at a time; it picks up everything posted before it starts.
  if (wakeQueued_.exchange(true)) return;
  QMetaObject::invokeMethod(
      this,
      [this] {
        wakeQueued_ = false;
        runDue();
      },
      Qt::QueuedConnection);
}

void QtEventLoop::halt() {
  halted_ = true;
  timer_.stop();
}

void QtEventLoop::runDue() {
  if (halted_) return;
  ++runs_;
  runPosted();
  // Only what is due now: a task that keeps re-scheduling itself at once must not starve the
  // window's own events.
  const double until = now();
  while (runNextDueBy(until)) runPosted();
  rearm();
}

void QtEventLoop::rearm() {
  const auto due = nextDue();
  if (!due) {
    timer_.stop();
    return;
  }
  const double waitMs = std::max(0.0, std::ceil(*due - now()));
  timer_.start(static_cast<int>(std::min(waitMs, 1e9)));
}

}  // namespace kadrel

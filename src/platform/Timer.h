#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "platform/EventLoop.h"
#include "platform/Lifetime.h"

namespace kadrel {

// A repeating timer: ticks every period; with a repeat count it completes after that many ticks
// (0 repeats for ever). Ticks are spaced from the start, so they do not drift. A timer with a
// repeat count started without a tick listener wakes the loop only to complete (its count still
// follows the ticks); a listener set later hears ticks from the next start on. Loop thread only;
// the timer may be stopped or destroyed from inside its own notices.
class Timer {
 public:
  Timer(EventLoop& loop, double periodMs, int repeatCount = 0);
  ~Timer();
  Timer(const Timer&) = delete;
  Timer& operator=(const Timer&) = delete;

  // Starts ticking; the first tick comes one period from now. Does nothing while running.
  void start();
  // Stops ticking; the count of ticks so far is kept.
  void stop();
  // Stops and sets the count back to 0, so the timer never completes unless started again.
  void reset();

  bool running() const { return pending_.has_value(); }
  int currentCount() const { return count_ + ticksPassedUnheard(); }
  int repeatCount() const { return repeatCount_; }
  double periodMs() const { return periodMs_; }

  std::function<void()> onTick;
  std::function<void()> onComplete;

 private:
  void arm();
  void fire();
  // Of the ticks the pending wake-up stands for, those already past.
  int ticksPassedUnheard() const;

  EventLoop& loop_;
  double periodMs_;
  int repeatCount_;
  int count_ = 0;
  int ticksSinceStart_ = 0;
  // The ticks the pending wake-up stands for: 1, or all those left to a quiet completion.
  int armedTicks_ = 1;
  double startedAt_ = 0;
  std::optional<TaskId> pending_;
  Lifetime lifetime_;
};

}  // namespace kadrel

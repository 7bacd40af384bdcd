#include "platform/Timer.h"

#include <algorithm>

#include "platform/LongTaskCheck.h"

namespace kadrel {

Timer::Timer(EventLoop& loop, double periodMs, int repeatCount)
    : loop_(loop), periodMs_(std::max(0.0, periodMs)), repeatCount_(std::max(0, repeatCount)) {}

Timer::~Timer() {
  stop();
}

void Timer::start() {
  if (running()) return;
  if (repeatCount_ > 0 && count_ >= repeatCount_) count_ = 0;
  startedAt_ = loop_.now();
  ticksSinceStart_ = 0;
  arm();
}

void Timer::stop() {
  if (!pending_) return;
  count_ += ticksPassedUnheard();
  loop_.cancel(*pending_);
  pending_.reset();
}

void Timer::reset() {
  stop();
  count_ = 0;
}

void Timer::arm() {
  // Ticks that nobody hears need not wake the loop.
  const bool quiet = !onTick && repeatCount_ > 0 && periodMs_ > 0;
  armedTicks_ = quiet ? repeatCount_ - count_ : 1;
  const double due = startedAt_ + periodMs_ * (ticksSinceStart_ + armedTicks_);
  pending_ = loop_.delay(due - loop_.now(), [this] { fire(); });
}

int Timer::ticksPassedUnheard() const {
  if (!pending_ || armedTicks_ <= 1) return 0;
  const auto passed = static_cast<int>((loop_.now() - startedAt_) / periodMs_) - ticksSinceStart_;
  return std::clamp(passed, 0, armedTicks_ - 1);
}

void Timer::fire() {
  pending_.reset();
  count_ += armedTicks_;
  ticksSinceStart_ += armedTicks_;
  const bool completes = repeatCount_ > 0 && count_ >= repeatCount_;
  if (!completes) arm();
  const Lifetime::Watch alive = lifetime_.watch();
  if (onTick) {
    auto tick = onTick;
    LongTaskCheck::describe(tick);
    tick();
  }
  if (!completes || !alive.alive()) return;
  if (onComplete) {
    auto complete = onComplete;
    LongTaskCheck::describe(complete);
    complete();
  }
}

}  // namespace kadrel

#include "platform/RealtimeLoop.h"

namespace kadrel {

RealtimeLoop::RealtimeLoop() : start_(std::chrono::steady_clock::now()) {}

double RealtimeLoop::now() const {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start_)
      .count();
}

void RealtimeLoop::run() {
  for (;;) {
    {
      std::lock_guard lock(mutex_);
      if (quit_) return;
      woken_ = false;
    }
    runPosted();
    while (runNextDueBy(now())) runPosted();
    std::unique_lock lock(mutex_);
    if (quit_) return;
    if (woken_) continue;
    const auto due = nextDue();
    if (due) {
      wakeUp_.wait_for(lock, std::chrono::duration<double, std::milli>(*due - now()),
                       [this] { return woken_ || quit_; });
    } else {
      wakeUp_.wait(lock, [this] { return woken_ || quit_; });
    }
  }
}

void RealtimeLoop::quit() {
  std::lock_guard lock(mutex_);
  quit_ = true;
  wakeUp_.notify_all();
}

void RealtimeLoop::wake() {
  std::lock_guard lock(mutex_);
  woken_ = true;
  wakeUp_.notify_all();
}

}  // namespace kadrel

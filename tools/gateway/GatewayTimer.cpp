#include "GatewayTimer.h"

namespace kadrel {

GatewayTimer::GatewayTimer() : thread_([this] { run(); }) {}

GatewayTimer::~GatewayTimer() {
  stop();
  thread_.join();
}

void GatewayTimer::after(Clock::duration wait, std::function<void()> task) {
  {
    std::lock_guard lock(mutex_);
    tasks_.emplace(stopping_ ? Clock::time_point() : Clock::now() + wait, std::move(task));
  }
  wake_.notify_all();
}

void GatewayTimer::stop() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
}

void GatewayTimer::run() {
  std::unique_lock lock(mutex_);
  while (true) {
    if (tasks_.empty()) {
      if (stopping_) return;
      wake_.wait(lock);
      continue;
    }
    const auto first = tasks_.begin();
    if (!stopping_ && first->first > Clock::now()) {
      wake_.wait_until(lock, first->first);
      continue;
    }
    std::function<void()> task = std::move(first->second);
    tasks_.erase(first);
    lock.unlock();
    task();
    lock.lock();
  }
}

}  // namespace kadrel

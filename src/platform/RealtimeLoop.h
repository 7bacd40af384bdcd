#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "platform/ScheduledLoop.h"

namespace kadrel {

// A loop on the steady clock for programs without a window (the command-line tools).
// run() blocks the calling thread, which becomes the loop thread, until quit().
class RealtimeLoop : public ScheduledLoop {
 public:
  RealtimeLoop();

  double now() const override;
  void run();
  // Any thread.
  void quit();

 protected:
  void wake() override;

 private:
  std::chrono::steady_clock::time_point start_;
  std::mutex mutex_;
  std::condition_variable wakeUp_;
  bool woken_ = false;
  bool quit_ = false;
};

}  // namespace kadrel

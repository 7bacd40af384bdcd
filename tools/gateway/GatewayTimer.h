#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

namespace kadrel {

// Runs quick tasks at their time on a thread of its own, so that a wait never holds a thread
// that serves others. Stopping runs the tasks still waiting at once.
class GatewayTimer {
 public:
  using Clock = std::chrono::steady_clock;

  GatewayTimer();
  ~GatewayTimer();
  GatewayTimer(const GatewayTimer&) = delete;
  GatewayTimer& operator=(const GatewayTimer&) = delete;

  void after(Clock::duration wait, std::function<void()> task);
  // Runs the waiting tasks now; later ones run at once.
  void stop();

 private:
  void run();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::multimap<Clock::time_point, std::function<void()>> tasks_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace kadrel

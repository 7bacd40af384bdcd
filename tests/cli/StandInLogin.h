#pragma once

#include <systemd/sd-bus.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kadrel {

// Stands in for the login manager on a bus, serving on a thread of its own: records each
// Inhibit call and grants the lock as the write end of a pipe, whose read end tells when every
// copy of the lock has been closed. One that does not answer records the call and leaves it
// unanswered.
class StandInLogin {
 public:
  StandInLogin(const std::string& address, bool answers);
  ~StandInLogin();
  StandInLogin(const StandInLogin&) = delete;
  StandInLogin& operator=(const StandInLogin&) = delete;

  // Whether it owns org.freedesktop.login1 on the bus.
  bool serving() const { return serving_; }
  // Each call's four arguments, joined with ", ".
  std::vector<std::string> calls() const;
  // A lock was granted and no process holds it any more.
  bool released() const;

 private:
  static int inhibit(sd_bus_message* call, void* self, sd_bus_error* error);
  void serve();

  const bool answers_;
  sd_bus* bus_ = nullptr;
  bool serving_ = false;
  std::atomic<bool> stop_ = false;
  mutable std::mutex mutex_;
  std::vector<std::string> calls_;
  int readEnd_ = -1;
  std::thread thread_;
};

}  // namespace kadrel

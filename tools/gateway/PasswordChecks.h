#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <string>

#include "GatewayAccounts.h"
#include "GatewayTimer.h"
#include "LoginThrottle.h"
#include "platform/WorkerPool.h"

namespace kadrel {

// Password checks on a few workers of their own, each after the wait that the login throttle
// sets, so that guessing slows itself down and never holds the threads that serve uploads.
// At most mostWaiting checks are queued for the workers at once; more are turned away.
class PasswordChecks {
 public:
  enum class Outcome { Accepted, Refused, Busy };
  using Done = std::function<void(Outcome)>;

  PasswordChecks(GatewayAccounts& accounts, GatewayRecords& records, GatewayTimer& timer,
                 int workers, std::size_t mostWaiting)
      : accounts_(accounts),
        timer_(timer),
        throttle_(records),
        workers_(workers),
        mostWaiting_(mostWaiting) {}

  // Any thread; done runs later on another thread with the outcome.
  void check(const std::string& account, const std::string& password, const std::string& address,
             Done done);

  LoginThrottle& throttle() { return throttle_; }

 private:
  void run(const std::string& account, const std::string& password, const std::string& address,
           const Done& done);

  GatewayAccounts& accounts_;
  GatewayTimer& timer_;
  LoginThrottle throttle_;
  std::atomic<std::size_t> waiting_ = 0;
  WorkerPool workers_;
  const std::size_t mostWaiting_;
};

}  // namespace kadrel

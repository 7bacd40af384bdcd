#include "PasswordChecks.h"

namespace kadrel {

void PasswordChecks::check(const std::string& account, const std::string& password,
                           const std::string& address, Done done) {
  const auto wait = throttle_.wait(account, address, LoginThrottle::Clock::now());
  timer_.after(wait, [this, account, password, address, done = std::move(done)] {
    if (++waiting_ > mostWaiting_) {
      --waiting_;
      done(Outcome::Busy);
      return;
    }
    workers_.run(
        [this, account, password, address, done] { run(account, password, address, done); });
  });
}

void PasswordChecks::run(const std::string& account, const std::string& password,
                         const std::string& address, const Done& done) {
  const bool accepted = accounts_.accepts(account, password);
  if (accepted) {
    throttle_.succeeded(account, address);
  } else {
    throttle_.failed(account, address, LoginThrottle::Clock::now());
  }
  --waiting_;
  done(accepted ? Outcome::Accepted : Outcome::Refused);
}

}  // namespace kadrel

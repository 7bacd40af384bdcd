#pragma once

#include <chrono>
#include <string>

#include "GatewayRecords.h"

namespace kadrel {

// How long a password check waits, from the failed logins so far on every node: after 5
// failures for an account or from an address, each further check waits twice as long as the
// one before, up to a minute. A success clears the account's and the address's counts; a count
// left alone for an hour is forgotten. The counts live in the records, so that a guesser gains
// nothing by spreading guesses over the nodes; records that cannot be read make every check
// wait the longest. The time is given by the caller, so that tests choose it; it is the wall
// clock, which the nodes share. Safe to use from many threads.
class LoginThrottle {
 public:
  using Clock = std::chrono::system_clock;

  static constexpr int kFreeFailures = 5;
  static constexpr std::chrono::seconds kLongestWait{60};

  // records outlives the throttle.
  explicit LoginThrottle(GatewayRecords& records) : records_(records) {}

  // The wait before checking a password for account from address.
  [[nodiscard]] Clock::duration wait(const std::string& account, const std::string& address,
                                     Clock::time_point now);
  void failed(const std::string& account, const std::string& address, Clock::time_point now);
  void succeeded(const std::string& account, const std::string& address);

 private:
  Clock::duration waitFor(const std::string& key, Clock::time_point now);

  GatewayRecords& records_;
};

}  // namespace kadrel

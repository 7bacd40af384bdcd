#pragma once

#include <chrono>
#include <cstddef>
#include <map>
#include <mutex>
#include <string>

namespace kadrel {

// How long a password check waits, from the failed logins so far: after 5 failures for an
// account or from an address, each further check waits twice as long as the one before, up to
// a minute. A success clears the account's and the address's counts; a count left alone for
// an hour is forgotten. The time is given by the caller, so that tests choose it.
class LoginThrottle {
 public:
  using Clock = std::chrono::steady_clock;

  static constexpr int kFreeFailures = 5;
  static constexpr std::chrono::seconds kLongestWait{60};

  // The wait before checking a password for account from address.
  Clock::duration wait(const std::string& account, const std::string& address,
                       Clock::time_point now);
  void failed(const std::string& account, const std::string& address, Clock::time_point now);
  void succeeded(const std::string& account, const std::string& address);

 private:
  struct Failures {
    int count = 0;
    Clock::time_point last;
  };
  Clock::duration waitFor(std::map<std::string, Failures>& counts, const std::string& key,
                          Clock::time_point now);
  void count(std::map<std::string, Failures>& counts, const std::string& key,
             Clock::time_point now);

  std::mutex mutex_;
  std::map<std::string, Failures> accounts_;
  std::map<std::string, Failures> addresses_;
};

}  // namespace kadrel

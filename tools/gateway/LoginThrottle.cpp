#include "LoginThrottle.h"

#include <algorithm>

namespace kadrel {

namespace {

constexpr std::chrono::hours kForgottenAfter{1};

std::int64_t secondsOf(LoginThrottle::Clock::time_point time) {
  return std::chrono::duration_cast<std::chrono::seconds>(time.time_since_epoch()).count();
}

// Accounts and addresses share the table; their keys never meet.
std::string accountKey(const std::string& account) {
  return "account " + account;
}

std::string addressKey(const std::string& address) {
  return "address " + address;
}

}  // namespace

LoginThrottle::Clock::duration LoginThrottle::waitFor(const std::string& key,
                                                      Clock::time_point now) {
  const Result<GatewayRecords::Failures> failures = records_.failures(key);
  if (!failures) return kLongestWait;
  const std::int64_t forgotten = std::chrono::seconds(kForgottenAfter).count();
  if (failures->count == 0 || secondsOf(now) - failures->lastSeconds > forgotten) return {};
  const int beyond = failures->count - kFreeFailures;
  if (beyond < 0) return {};
  const Clock::duration wait = std::chrono::seconds(1) * (1LL << std::min(beyond, 6));
  return std::min<Clock::duration>(wait, kLongestWait);
}

LoginThrottle::Clock::duration LoginThrottle::wait(const std::string& account,
                                                   const std::string& address,
                                                   Clock::time_point now) {
  return std::max(waitFor(accountKey(account), now), waitFor(addressKey(address), now));
}

void LoginThrottle::failed(const std::string& account, const std::string& address,
                           Clock::time_point now) {
  const std::int64_t seconds = secondsOf(now);
  // Counts of guessers from many addresses go after an hour, so that the table stays small. A
  // count that cannot be kept makes the next wait the longest (failures() fails as well).
  records_.forgetFailuresBefore(seconds - std::chrono::seconds(kForgottenAfter).count())
      .ignoreFailure();
  records_.countFailure(accountKey(account), seconds).ignoreFailure();
  records_.countFailure(addressKey(address), seconds).ignoreFailure();
}

void LoginThrottle::succeeded(const std::string& account, const std::string& address) {
  // A count that stays only makes a later wait longer.
  records_.clearFailures(accountKey(account)).ignoreFailure();
  records_.clearFailures(addressKey(address)).ignoreFailure();
}

}  // namespace kadrel

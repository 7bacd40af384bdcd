#include "LoginThrottle.h"

#include <algorithm>

namespace kadrel {

namespace {

constexpr std::chrono::hours kForgottenAfter{1};
// Guessers from many addresses cannot make the counts take unbounded memory.
constexpr std::size_t kMostCounts = 100000;

}  // namespace

LoginThrottle::Clock::duration LoginThrottle::waitFor(std::map<std::string, Failures>& counts,
                                                      const std::string& key,
                                                      Clock::time_point now) {
  const auto it = counts.find(key);
  if (it == counts.end()) return {};
  if (now - it->second.last > kForgottenAfter) {
    counts.erase(it);
    return {};
  }
  const int beyond = it->second.count - kFreeFailures;
  if (beyond < 0) return {};
  const Clock::duration wait = std::chrono::seconds(1) * (1LL << std::min(beyond, 6));
  return std::min<Clock::duration>(wait, kLongestWait);
}

LoginThrottle::Clock::duration LoginThrottle::wait(const std::string& account,
                                                   const std::string& address,
                                                   Clock::time_point now) {
  std::lock_guard lock(mutex_);
  return std::max(waitFor(accounts_, account, now), waitFor(addresses_, address, now));
}

void LoginThrottle::count(std::map<std::string, Failures>& counts, const std::string& key,
                          Clock::time_point now) {
  if (counts.size() >= kMostCounts && counts.find(key) == counts.end()) {
    std::erase_if(counts,
                  [now](const auto& entry) { return now - entry.second.last > kForgottenAfter; });
    if (counts.size() >= kMostCounts) counts.erase(counts.begin());
  }
  Failures& failures = counts[key];
  ++failures.count;
  failures.last = now;
}

void LoginThrottle::failed(const std::string& account, const std::string& address,
                           Clock::time_point now) {
  std::lock_guard lock(mutex_);
  count(accounts_, account, now);
  count(addresses_, address, now);
}

void LoginThrottle::succeeded(const std::string& account, const std::string& address) {
  std::lock_guard lock(mutex_);
  accounts_.erase(account);
  addresses_.erase(address);
}

}  // namespace kadrel

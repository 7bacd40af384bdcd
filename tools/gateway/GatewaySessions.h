#pragma once

#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace kadrel {

// The logins that a gateway accepted, each known by a random id that its client keeps as a
// cookie. A session carries its login to the publishing call without a second password hash:
// it keeps a keyed digest of the password, never the password. Sessions last a day.
class GatewaySessions {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::hours kLifetime{24};

  GatewaySessions();

  // A new session for account, logged in with password; answers its id.
  std::string open(const std::string& account, const std::string& password);
  // The account of a live session.
  std::optional<std::string> accountOf(const std::string& id) const;
  // Whether id is a live session of account whose login used password.
  bool carries(const std::string& id, const std::string& account,
               const std::string& password) const;

 private:
  struct Session {
    std::string account;
    std::string digest;
    Clock::time_point opened;
  };
  std::string digestOf(const std::string& account, const std::string& password) const;
  const Session* live(const std::string& id) const;

  std::string key_;
  mutable std::mutex mutex_;
  std::map<std::string, Session> sessions_;
};

}  // namespace kadrel

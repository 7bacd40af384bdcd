#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "GatewayRecords.h"

namespace kadrel {

// The logins that a gateway accepted, each known by a random id that its client keeps as a
// cookie, kept in the records so that a login on one node is valid on every node. A session
// carries its login to the publishing call without a second password hash: it keeps a keyed
// digest of the password, never the password, under a key that all nodes share through the
// records. Sessions last a day. Safe to use from many threads.
class GatewaySessions {
 public:
  using Clock = std::chrono::system_clock;
  static constexpr std::chrono::hours kLifetime{24};

  // records outlives the sessions.
  explicit GatewaySessions(GatewayRecords& records,
                           std::function<Clock::time_point()> clock = Clock::now);

  // A new session for account, logged in with password; answers its id, or nothing when the
  // records cannot keep it.
  [[nodiscard]] std::optional<std::string> open(const std::string& account,
                                                const std::string& password);
  // The account of a live session.
  [[nodiscard]] std::optional<std::string> accountOf(const std::string& id) const;
  // Whether id is a live session of account whose login used password.
  [[nodiscard]] bool carries(const std::string& id, const std::string& account,
                             const std::string& password) const;

 private:
  std::optional<GatewayRecords::Session> live(const std::string& id) const;
  // The shared key (hex), or empty while the records cannot answer it.
  std::string key() const;
  std::string digestOf(const std::string& account, const std::string& password) const;
  std::int64_t nowSeconds() const;

  GatewayRecords& records_;
  std::function<Clock::time_point()> clock_;
  mutable std::mutex keyMutex_;
  mutable std::string key_;
};

}  // namespace kadrel

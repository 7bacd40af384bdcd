#pragma once

#include <string>

#include "GatewayRecords.h"
#include "format/Status.h"

namespace kadrel {

// The accounts of a gateway, kept in its records: a name and a libsodium password hash string
// (Argon2id with its salt and cost in it). No password is ever stored. Safe to use from many
// threads; an account added on any node counts at once on every node.
class GatewayAccounts {
 public:
  // How costly a new hash is (Interactive: Argon2id with 2 passes over 19 MiB). Checking costs
  // what the stored hash says.
  enum class Strength { Interactive, Minimal };

  // records outlives the accounts.
  explicit GatewayAccounts(GatewayRecords& records);

  // Adds the account or gives it a new password. Names are 1 to 64 bytes without ":", blanks or
  // control characters.
  [[nodiscard]] Status add(const std::string& name, const std::string& password,
                           Strength strength = Strength::Interactive);
  // Whether name exists and password is its password. An unknown name costs as much as a wrong
  // password; records that cannot be read accept nobody. Checks run in parallel; each takes the
  // hash's memory for a moment.
  [[nodiscard]] bool accepts(const std::string& name, const std::string& password) const;
  [[nodiscard]] bool exists(const std::string& name) const;

  static std::string nameProblem(const std::string& name);

 private:
  GatewayRecords& records_;
  std::string unknownNameHash_;
};

}  // namespace kadrel

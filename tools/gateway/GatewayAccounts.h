#pragma once

#include <filesystem>
#include <map>
#include <mutex>
#include <string>

#include "format/Status.h"

namespace kadrel {

// The accounts of a gateway: a file of "name:hash" lines, readable by its owner alone, where the
// hash is a libsodium password hash string (Argon2id with its salt and cost in it). No password is
// ever stored. Safe to use from many threads.
class GatewayAccounts {
 public:
  // How costly a new hash is (Interactive: Argon2id with 2 passes over 19 MiB). Checking costs
  // what the stored hash says.
  enum class Strength { Interactive, Minimal };

  explicit GatewayAccounts(std::filesystem::path file);

  // Adds the account or gives it a new password. Names are 1 to 64 bytes without ":", blanks or
  // control characters.
  Status add(const std::string& name, const std::string& password,
             Strength strength = Strength::Interactive);
  // Whether name exists and password is its password. The file is read anew each time, so an
  // account added while the gateway runs counts at once. An unknown name costs as much as a
  // wrong password. Checks run in
  // parallel; each takes the hash's memory for a moment.
  bool accepts(const std::string& name, const std::string& password) const;
  bool exists(const std::string& name) const;

  static std::string nameProblem(const std::string& name);

 private:
  std::map<std::string, std::string> read() const;

  std::filesystem::path file_;
  std::string unknownNameHash_;
  // One change of the file at a time.
  std::mutex changing_;
};

}  // namespace kadrel

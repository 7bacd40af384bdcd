#pragma once

#include <filesystem>
#include <map>
#include <mutex>
#include <string>

#include "platform/Status.h"

namespace kadrel {

// The accounts of a gateway: a file of "name:hash" lines, where the hash is a libsodium
// password hash string (Argon2id with its salt and cost in it). No password is ever stored.
// Safe to use from many threads.
class GatewayAccounts {
 public:
  // How costly a new hash is. Checking costs what the stored hash says.
  enum class Strength { Interactive, Minimal };

  explicit GatewayAccounts(std::filesystem::path file) : file_(std::move(file)) {}

  // Adds the account or gives it a new password. Names are 1 to 64 bytes without ":", blanks or
  // control characters.
  Status add(const std::string& name, const std::string& password,
             Strength strength = Strength::Interactive);
  // Whether name exists and password is its password. The file is read anew each time, so an
  // account added while the gateway runs counts at once.
  bool accepts(const std::string& name, const std::string& password);

  static std::string nameProblem(const std::string& name);

 private:
  std::map<std::string, std::string> read() const;

  std::filesystem::path file_;
  // One check at a time: each takes tens of megabytes for a moment.
  std::mutex checking_;
};

}  // namespace kadrel

#include "GatewayAccounts.h"

#include <sodium.h>

#include <fstream>

#include "platform/Files.h"

namespace kadrel {

std::string GatewayAccounts::nameProblem(const std::string& name) {
  if (name.empty() || name.size() > 64) return "An account name has 1 to 64 bytes";
  for (const char c : name) {
    if (c == ':' || static_cast<unsigned char>(c) <= ' ' || c == 0x7F) {
      return "An account name holds no \":\", blanks or control characters";
    }
  }
  return {};
}

std::map<std::string, std::string> GatewayAccounts::read() const {
  std::map<std::string, std::string> accounts;
  std::ifstream in(file_);
  std::string line;
  while (std::getline(in, line)) {
    const auto colon = line.find(':');
    if (colon == std::string::npos || colon == 0) continue;
    accounts[line.substr(0, colon)] = line.substr(colon + 1);
  }
  return accounts;
}

Status GatewayAccounts::add(const std::string& name, const std::string& password,
                            Strength strength) {
  if (const std::string problem = nameProblem(name); !problem.empty()) {
    return Status::failure(problem);
  }
  if (password.empty()) return Status::failure("The password is empty");
  if (sodium_init() < 0) return Status::failure("libsodium could not start");
  char hash[crypto_pwhash_STRBYTES];
  const bool minimal = strength == Strength::Minimal;
  if (crypto_pwhash_str(
          hash, password.data(), password.size(),
          minimal ? crypto_pwhash_OPSLIMIT_MIN : crypto_pwhash_OPSLIMIT_INTERACTIVE,
          minimal ? crypto_pwhash_MEMLIMIT_MIN : crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0) {
    return Status::failure("The password could not be hashed (out of memory)");
  }
  std::lock_guard lock(checking_);
  std::map<std::string, std::string> accounts = read();
  accounts[name] = hash;
  std::string text;
  for (const auto& [account, stored] : accounts) text += account + ":" + stored + "\n";
  Files files;
  return files.write(file_, text);
}

bool GatewayAccounts::accepts(const std::string& name, const std::string& password) {
  if (sodium_init() < 0) return false;
  std::lock_guard lock(checking_);
  const std::map<std::string, std::string> accounts = read();
  const auto it = accounts.find(name);
  if (it == accounts.end()) return false;
  return crypto_pwhash_str_verify(it->second.c_str(), password.data(), password.size()) == 0;
}

}  // namespace kadrel

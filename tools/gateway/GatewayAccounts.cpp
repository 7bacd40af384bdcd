#include "GatewayAccounts.h"

#include <sodium.h>

#include "platform/Translation.h"

namespace kadrel {

namespace {

constexpr unsigned long long kInteractivePasses = 2;
constexpr std::size_t kInteractiveMemory = 19u << 20;

std::string hashOf(const std::string& password, GatewayAccounts::Strength strength) {
  char hash[crypto_pwhash_STRBYTES];
  const bool minimal = strength == GatewayAccounts::Strength::Minimal;
  if (crypto_pwhash_str(hash, password.data(), password.size(),
                        minimal ? crypto_pwhash_OPSLIMIT_MIN : kInteractivePasses,
                        minimal ? crypto_pwhash_MEMLIMIT_MIN : kInteractiveMemory) != 0) {
    return {};
  }
  return hash;
}

}  // namespace

GatewayAccounts::GatewayAccounts(GatewayRecords& records) : records_(records) {
  if (sodium_init() < 0) return;
  unsigned char secret[32];
  randombytes_buf(secret, sizeof secret);
  unknownNameHash_ =
      hashOf(std::string(reinterpret_cast<char*>(secret), sizeof secret), Strength::Interactive);
}

std::string GatewayAccounts::nameProblem(const std::string& name) {
  if (name.empty() || name.size() > 64) return tr("An account name has 1 to 64 bytes");
  for (const char c : name) {
    if (c == ':' || static_cast<unsigned char>(c) <= ' ' || c == 0x7F) {
      return tr("An account name holds no \":\", blanks or control characters");
    }
  }
  return {};
}

Status GatewayAccounts::add(const std::string& name, const std::string& password,
                            Strength strength) {
  if (const std::string problem = nameProblem(name); !problem.empty()) {
    return Status::failure(problem);
  }
  if (password.empty()) return Status::failure(tr("The password is empty"));
  if (sodium_init() < 0) return Status::failure(tr("libsodium could not start"));
  const std::string hash = hashOf(password, strength);
  if (hash.empty()) return Status::failure(tr("The password could not be hashed (out of memory)"));
  return records_.putAccount(name, hash);
}

bool GatewayAccounts::exists(const std::string& name) const {
  const auto hash = records_.accountHash(name);
  return hash.ok() && hash->has_value();
}

bool GatewayAccounts::accepts(const std::string& name, const std::string& password) const {
  if (unknownNameHash_.empty()) return false;
  const auto known = records_.accountHash(name);
  if (!known) return false;
  // An unknown name is checked against another account's hash, whose cost is that of the
  // real ones; the answer is no whatever it says.
  std::string hash = known->value_or("");
  if (hash.empty()) hash = records_.someAccountHash().value_or({}).value_or(unknownNameHash_);
  const bool matches =
      crypto_pwhash_str_verify(hash.c_str(), password.data(), password.size()) == 0;
  return matches && known->has_value();
}

}  // namespace kadrel

#include "GatewayAccounts.h"

#include <sodium.h>

#include <fstream>

#include "platform/OutputFile.h"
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

// The whole file under a partial name, readable by its owner alone, then renamed over it.
Status writePrivately(const std::filesystem::path& file, const std::string& text) {
  std::error_code ignored;
  std::filesystem::create_directories(file.parent_path(), ignored);
  OutputFile out(file, OutputFile::Readers::OwnerOnly);
  Status written = out.open();
  if (written) written = out.write(text);
  if (written) written = out.commit();
  if (!written)
    return Status::failure(fillIn(tr("The accounts cannot be written: {1}"), {written.error()}));
  return {};
}

}  // namespace

GatewayAccounts::GatewayAccounts(std::filesystem::path file) : file_(std::move(file)) {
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
  if (password.empty()) return Status::failure(tr("The password is empty"));
  if (sodium_init() < 0) return Status::failure(tr("libsodium could not start"));
  const std::string hash = hashOf(password, strength);
  if (hash.empty()) return Status::failure(tr("The password could not be hashed (out of memory)"));
  std::lock_guard lock(changing_);
  std::map<std::string, std::string> accounts = read();
  accounts[name] = hash;
  std::string text;
  for (const auto& [account, stored] : accounts) text += account + ":" + stored + "\n";
  return writePrivately(file_, text);
}

bool GatewayAccounts::exists(const std::string& name) const {
  return read().count(name) > 0;
}

bool GatewayAccounts::accepts(const std::string& name, const std::string& password) const {
  if (unknownNameHash_.empty()) return false;
  const std::map<std::string, std::string> accounts = read();
  const auto it = accounts.find(name);
  // An unknown name is checked against another account's hash, whose cost is that of the
  // real ones; the answer is no whatever it says.
  const std::string& hash = it != accounts.end() ? it->second
                            : accounts.empty()   ? unknownNameHash_
                                                 : accounts.begin()->second;
  const bool matches =
      crypto_pwhash_str_verify(hash.c_str(), password.data(), password.size()) == 0;
  return matches && it != accounts.end();
}

}  // namespace kadrel

#include "GatewaySessions.h"

#include <sodium.h>

namespace kadrel {

namespace {

// Logins beyond this drop the oldest sessions.
constexpr std::size_t kMostSessions = 100000;

std::string randomHex(std::size_t bytes) {
  std::string random(bytes, '\0');
  randombytes_buf(random.data(), random.size());
  std::string hex(bytes * 2 + 1, '\0');
  sodium_bin2hex(hex.data(), hex.size(), reinterpret_cast<const unsigned char*>(random.data()),
                 random.size());
  hex.pop_back();
  return hex;
}

}  // namespace

GatewaySessions::GatewaySessions() {
  if (sodium_init() < 0) return;
  key_.resize(crypto_generichash_KEYBYTES);
  randombytes_buf(key_.data(), key_.size());
}

std::string GatewaySessions::digestOf(const std::string& account,
                                      const std::string& password) const {
  std::string digest(crypto_generichash_BYTES, '\0');
  crypto_generichash_state state;
  crypto_generichash_init(&state, reinterpret_cast<const unsigned char*>(key_.data()), key_.size(),
                          digest.size());
  const std::string length = std::to_string(account.size()) + ":";
  for (const std::string* part : {&length, &account, &password}) {
    crypto_generichash_update(&state, reinterpret_cast<const unsigned char*>(part->data()),
                              part->size());
  }
  crypto_generichash_final(&state, reinterpret_cast<unsigned char*>(digest.data()), digest.size());
  return digest;
}

std::string GatewaySessions::open(const std::string& account, const std::string& password) {
  const std::string id = randomHex(16);
  Session session{account, digestOf(account, password), Clock::now()};
  std::lock_guard lock(mutex_);
  while (sessions_.size() >= kMostSessions) {
    auto oldest = sessions_.begin();
    for (auto it = sessions_.begin(); it != sessions_.end(); ++it) {
      if (it->second.opened < oldest->second.opened) oldest = it;
    }
    sessions_.erase(oldest);
  }
  std::erase_if(sessions_, [now = session.opened](const auto& entry) {
    return now - entry.second.opened > kLifetime;
  });
  sessions_[id] = std::move(session);
  return id;
}

const GatewaySessions::Session* GatewaySessions::live(const std::string& id) const {
  const auto it = sessions_.find(id);
  if (it == sessions_.end() || Clock::now() - it->second.opened > kLifetime) return nullptr;
  return &it->second;
}

std::optional<std::string> GatewaySessions::accountOf(const std::string& id) const {
  std::lock_guard lock(mutex_);
  const Session* session = live(id);
  if (!session) return std::nullopt;
  return session->account;
}

bool GatewaySessions::carries(const std::string& id, const std::string& account,
                              const std::string& password) const {
  const std::string digest = digestOf(account, password);
  std::lock_guard lock(mutex_);
  const Session* session = live(id);
  return session && session->account == account &&
         sodium_memcmp(session->digest.data(), digest.data(), digest.size()) == 0;
}

}  // namespace kadrel

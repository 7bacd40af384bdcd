/*
 * Opens login sessions and later tells whether an id still stands for an account and password. A
 * session row holds the account, the opening time and a digest of the credentials under a key that
 * all nodes share through the records. Opening and checking both compute that digest the same way,
 * so a session opened on one node is recognised on another.
 */
#include "GatewaySessions.h"

#include <sodium.h>

namespace kadrel {

namespace {

constexpr const char* kKeyName = "session digest key";

std::string hexOf(const std::string& bytes) {
  // One byte more than the digits, for the zero that sodium_bin2hex writes at the end; 16 bytes
  // take 33 characters, and pop_back leaves 32.
  std::string hex(bytes.size() * 2 + 1, '\0');
  sodium_bin2hex(hex.data(), hex.size(), reinterpret_cast<const unsigned char*>(bytes.data()),
                 bytes.size());
  hex.pop_back();
  return hex;
}

std::string randomHex(std::size_t bytes) {
  std::string random(bytes, '\0');
  randombytes_buf(random.data(), random.size());
  return hexOf(random);
}

}  // namespace

GatewaySessions::GatewaySessions(GatewayRecords& records, std::function<Clock::time_point()> clock)
    : records_(records), clock_(std::move(clock)) {}

std::string GatewaySessions::key() const {
  std::lock_guard lock(keyMutex_);
  // Fetched until the records answer it; the first node of all stores its key, every other
  // one takes that.
  if (key_.empty() && sodium_init() >= 0) {
    // A failure leaves key_ empty, so the next call tries again. The mutex is held throughout, so
    // threads that come meanwhile wait for this one fetch. The hex text itself serves as the key:
    // 32 random bytes give 64 characters, the longest key generichash takes.
    key_ = records_.sharedSecret(kKeyName, randomHex(crypto_generichash_KEYBYTES)).value_or("");
  }
  return key_;
}

std::int64_t GatewaySessions::nowSeconds() const {
  return std::chrono::duration_cast<std::chrono::seconds>(clock_().time_since_epoch()).count();
}

std::string GatewaySessions::digestOf(const std::string& account,
                                      const std::string& password) const {
  const std::string digestKey = key();
  std::string digest(crypto_generichash_BYTES, '\0');
  crypto_generichash_state state;
  crypto_generichash_init(&state, reinterpret_cast<const unsigned char*>(digestKey.data()),
                          digestKey.size(), digest.size());
  // The length marks where the account ends. Without it, "ab" with "c" and "a" with "bc" would
  // both hash "abc"; now they hash "2:abc" and "1:abc".
  const std::string length = std::to_string(account.size()) + ":";
  for (const std::string* part : {&length, &account, &password}) {
    crypto_generichash_update(&state, reinterpret_cast<const unsigned char*>(part->data()),
                              part->size());
  }
  crypto_generichash_final(&state, reinterpret_cast<unsigned char*>(digest.data()), digest.size());
  return hexOf(digest);
}

std::optional<std::string> GatewaySessions::open(const std::string& account,
                                                 const std::string& password) {
  // Goes first because key() also starts libsodium, which randomHex below relies on, and because a
  // digest made with an empty key would be unkeyed.
  if (key().empty()) return std::nullopt;
  const std::int64_t now = nowSeconds();
  const std::int64_t lifetime = std::chrono::seconds(kLifetime).count();
  // Expired sessions go as new ones come, so that the table stays the size of a day's logins.
  if (!records_.removeSessionsOpenedBefore(now - lifetime)) return std::nullopt;
  const std::string id = randomHex(16);
  if (!records_.putSession(id, {account, digestOf(account, password), now})) return std::nullopt;
  return id;
}

std::optional<GatewayRecords::Session> GatewaySessions::live(const std::string& id) const {
  if (id.empty()) return std::nullopt;
  std::optional<GatewayRecords::Session> session = records_.session(id).value_or({});
  const std::int64_t lifetime = std::chrono::seconds(kLifetime).count();
  // Expired rows are removed only when a session opens, so one may still be found here and its age
  // must be checked. An age of exactly the lifetime still counts as live.
  if (session && nowSeconds() - session->openedSeconds > lifetime) return std::nullopt;
  return session;
}

std::optional<std::string> GatewaySessions::accountOf(const std::string& id) const {
  const auto session = live(id);
  if (!session) return std::nullopt;
  return session->account;
}

bool GatewaySessions::carries(const std::string& id, const std::string& account,
                              const std::string& password) const {
  const auto session = live(id);
  if (!session || session->account != account || key().empty()) return false;
  const std::string digest = digestOf(account, password);
  // Sizes are compared first because sodium_memcmp reads digest.size() bytes from both sides; its
  // time does not depend on where they differ.
  return session->digest.size() == digest.size() &&
         sodium_memcmp(session->digest.data(), digest.data(), digest.size()) == 0;
}

}  // namespace kadrel

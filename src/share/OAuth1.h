#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/WallClock.h"

namespace kadrel {

// A token of OAuth 1.0a: the request token and the access token alike.
struct OAuthToken {
  std::string key;
  std::string secret;
  bool operator==(const OAuthToken&) const = default;
};

// Signs requests with OAuth 1.0a, HMAC-SHA1 (RFC 5849): builds the signature base string from
// the method, the address and every parameter, and returns the protocol parameters that go with
// the request (in the query or the form body; this client sends no Authorization header).
class OAuth1 {
 public:
  using Parameters = std::vector<std::pair<std::string, std::string>>;

  // Where a signature's timestamp (Unix seconds) and nonce come from; tests fix both.
  struct Sources {
    std::function<std::int64_t()> unixSeconds;
    std::function<std::string()> nonce;
  };
  // The whole seconds of clock, which must outlive the signer, and 16 bytes of the system's
  // secure random source in hex.
  static Sources secureSources(const WallClock& clock);

  OAuth1(std::string consumerKey, std::string consumerSecret, Sources sources);

  // The oauth_ parameters of a request, oauth_signature included. parameters are the request's
  // own (decoded) query and form parameters; a query inside url counts as well. token is the
  // request or access token, or nothing.
  Parameters sign(const std::string& method, const std::string& url, const Parameters& parameters,
                  const OAuthToken* token = nullptr) const;

  // The pieces of the signature, as RFC 5849 names them.
  static std::string baseStringUri(const std::string& url);
  static std::string normalizedParameters(Parameters parameters);
  static std::string signatureBaseString(const std::string& method, const std::string& url,
                                         const Parameters& parameters);
  static std::string hmacSha1(const std::string& baseString, const std::string& consumerSecret,
                              const std::string& tokenSecret);
  // The parameters of a query or form body ("a=1&b=%20"), decoded, "+" read as a blank.
  static Parameters formParameters(const std::string& encoded);
  // The parameters as a query or form body, names and values percent-encoded.
  static std::string formEncoded(const Parameters& parameters);

  const std::string& consumerKey() const { return consumerKey_; }

 private:
  std::string consumerKey_;
  std::string consumerSecret_;
  Sources sources_;
};

}  // namespace kadrel

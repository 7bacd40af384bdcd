#pragma once

#include <string>
#include <string_view>

namespace kadrel {

// A provider's answer as the reason of a failure may quote it: the provider wrote it, so it may
// hold a token or a secret. (It may hold control characters too: what writes the reason to a
// terminal escapes them, as it does for every text from outside.)
class ProviderAnswer {
 public:
  // "Twitter answered 401: " and the body without its secrets.
  static std::string quoted(const std::string& provider, long status, std::string_view body);
  // The body with the value of every token, secret and verifier replaced by "***", in a form
  // body ("oauth_token_secret=...") and in JSON ("\"access_token\": \"...\"") alike.
  static std::string withoutSecrets(std::string_view body);
};

}  // namespace kadrel

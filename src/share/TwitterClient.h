#pragma once

#include <functional>
#include <string>

#include "platform/HttpClient.h"
#include "platform/Lifetime.h"
#include "share/OAuth1.h"

namespace kadrel {

// Sends status updates for one user: a POST signed with the consumer and the user's access
// token, the OAuth parameters in the form body with the status.
class TwitterClient {
 public:
  static constexpr std::size_t kMaxCharacters = 140;

  // done(true, body) when the update was accepted, done(false, reason) otherwise; on the loop,
  // never after the client is gone.
  using Done = std::function<void(bool posted, std::string detail)>;

  TwitterClient(HttpClient& http, OAuth1 consumer, OAuthToken accessToken,
                std::string statusUpdateUrl);

  // Posts the first 140 characters of text.
  void updateStatus(const std::string& text, Done done);

  // The text up to its first count Unicode characters (code points of UTF-8), never cut inside
  // one; a byte that does not start a valid sequence counts as one character.
  static std::string firstCharacters(const std::string& text, std::size_t count);

 private:
  HttpClient& http_;
  OAuth1 consumer_;
  OAuthToken accessToken_;
  std::string statusUpdateUrl_;
  Lifetime lifetime_;
};

}  // namespace kadrel

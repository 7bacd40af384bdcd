#pragma once

#include <string>
#include <utility>
#include <variant>

#include "share/FacebookClient.h"
#include "share/OAuth1.h"

namespace kadrel {

// What FacebookShare and TwitterShare report to Share.
struct ShareEvent {
  // The Facebook login of a request has succeeded: the login record.
  static constexpr const char* FACEBOOK_AUTHORIZED = "facebookAuthorized";
  // The wall post was accepted: the client's result. Failed: the client's failure text.
  static constexpr const char* FACEBOOK_POST_SUCCESS = "facebookPostSuccess";
  static constexpr const char* FACEBOOK_POST_FAILED = "facebookPostFailed";
  // The user has authorized and the verifier was read: no payload.
  static constexpr const char* TWITTER_VERIFIED = "twitterVerified";
  // The access token has arrived: the token.
  static constexpr const char* TWITTER_AUTHORIZED = "twitterAuthorized";
  // A token answer lacked oauth_token or oauth_token_secret: what Twitter answered.
  static constexpr const char* TWITTER_REFUSED = "twitterRefused";
  // A token request failed in transport: the reason.
  static constexpr const char* TWITTER_UNREACHABLE = "twitterUnreachable";

  using Payload = std::variant<std::monostate, std::string, FacebookLogin, OAuthToken>;

  explicit ShareEvent(std::string type, Payload payload = {})
      : type(std::move(type)), userData(std::move(payload)) {}

  std::string type;
  Payload userData;
};

}  // namespace kadrel

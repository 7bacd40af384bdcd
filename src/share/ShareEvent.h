#pragma once

#include <array>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

#include "share/FacebookClient.h"
#include "share/OAuth1.h"

namespace kadrel {

// What FacebookShare and TwitterShare report to Share. Each type has a payload type of its own,
// so a listener visits the payload and a wrong reading does not compile.
struct ShareEvent {
  static constexpr const char* FACEBOOK_AUTHORIZED = "facebookAuthorized";
  static constexpr const char* FACEBOOK_POST_SUCCESS = "facebookPostSuccess";
  static constexpr const char* FACEBOOK_POST_FAILED = "facebookPostFailed";
  static constexpr const char* TWITTER_VERIFIED = "twitterVerified";
  static constexpr const char* TWITTER_AUTHORIZED = "twitterAuthorized";
  static constexpr const char* TWITTER_REFUSED = "twitterRefused";
  static constexpr const char* TWITTER_UNREACHABLE = "twitterUnreachable";

  // The Facebook login of a request has succeeded.
  struct FacebookAuthorized {
    FacebookLogin login;
  };
  // The wall post was accepted: the client's result.
  struct FacebookPostSuccess {
    std::string result;
  };
  // The wall post failed: the client's failure text.
  struct FacebookPostFailed {
    std::string failure;
  };
  // The user has authorized and the verifier was read.
  struct TwitterVerified {};
  // The access token has arrived.
  struct TwitterAuthorized {
    OAuthToken token;
  };
  // A token answer lacked oauth_token or oauth_token_secret: what Twitter answered.
  struct TwitterRefused {
    std::string answer;
  };
  // A token request failed in transport: the reason.
  struct TwitterUnreachable {
    std::string reason;
  };

  // In the order of the type texts above.
  using Payload =
      std::variant<FacebookAuthorized, FacebookPostSuccess, FacebookPostFailed, TwitterVerified,
                   TwitterAuthorized, TwitterRefused, TwitterUnreachable>;

  template <class Kind>
  requires std::is_constructible_v<Payload, Kind&&> ShareEvent(Kind&& payload)
      : userData(std::forward<Kind>(payload)) {}

  // The type text of the payload: "facebookAuthorized" …
  const char* type() const {
    static constexpr std::array<const char*, std::variant_size_v<Payload>> kTypes = {
        FACEBOOK_AUTHORIZED, FACEBOOK_POST_SUCCESS, FACEBOOK_POST_FAILED, TWITTER_VERIFIED,
        TWITTER_AUTHORIZED,  TWITTER_REFUSED,       TWITTER_UNREACHABLE};
    return kTypes[userData.index()];
  }

  Payload userData;
};

}  // namespace kadrel

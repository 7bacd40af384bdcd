#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/WebView.h"

namespace kadrel {

// What a successful Facebook login gives: the token that Graph API calls carry, and for how many
// seconds from the login it serves (0: the answer named no end).
struct FacebookLogin {
  std::string accessToken;
  std::int64_t expiresInSeconds = 0;
  bool operator==(const FacebookLogin&) const = default;
};

// The Facebook Graph API for an application that signs its user in through a web view.
//
// Threads: loop thread only; every answer arrives later on the loop, never inside the call. An
// answer is (success, nothing) or (nothing, failure text). The client lives for the run.
class FacebookClient {
 public:
  using LoginDone =
      std::function<void(std::optional<FacebookLogin> success, std::optional<std::string> failure)>;
  using ApiDone =
      std::function<void(std::optional<std::string> result, std::optional<std::string> failure)>;
  using Parameters = std::vector<std::pair<std::string, std::string>>;

  virtual ~FacebookClient() = default;
  // Sets the application up; answers done with the remembered login when there is one that has
  // neither expired nor been refused.
  virtual void init(const std::string& applicationId, LoginDone done) = 0;
  // Shows the login and permission pages in webView and answers once the user is through (or
  // has refused). Nothing is answered when the view is disposed of first.
  virtual void login(LoginDone done, const std::vector<std::string>& permissions,
                     WebView& webView) = 0;
  // Calls the Graph API at path ("/me/feed/") with the parameters, by POST.
  virtual void api(const std::string& path, ApiDone done, const Parameters& parameters) = 0;
};

}  // namespace kadrel

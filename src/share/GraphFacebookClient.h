#pragma once

#include <optional>
#include <string>

#include "platform/EventLoop.h"
#include "platform/HttpClient.h"
#include "platform/Lifetime.h"
#include "share/FacebookClient.h"

namespace kadrel {

// The Facebook client on the OAuth dialog and the Graph API over HTTP. The login loads the
// dialog (client side flow, response_type token) and waits for the web view to reach the
// redirect address, whose fragment carries the access token. The token is remembered, so a later
// init answers with it at once, until its expires_in has passed on the loop's clock or a Graph
// answer refuses it (400, 401 or 403: expired, revoked, or without the permission); then it is
// forgotten and the next request signs the user in again.
class GraphFacebookClient : public FacebookClient {
 public:
  struct Addresses {
    std::string dialog;    // the OAuth dialog page
    std::string redirect;  // where the dialog sends the browser when it is done
    std::string graph;     // the Graph API, ending in "/"
  };

  GraphFacebookClient(EventLoop& loop, HttpClient& http, Addresses addresses);

  void init(const std::string& applicationId, LoginDone done) override;
  void login(LoginDone done, const std::vector<std::string>& permissions,
             WebView& webView) override;
  void api(const std::string& path, ApiDone done, const Parameters& parameters) override;

  // The dialog's address for these permissions.
  std::string dialogAddress(const std::vector<std::string>& permissions) const;
  // What a redirect address says: the login, the failure ("access_denied: ..."), or nothing
  // when the address is not the redirect or carries neither.
  struct Outcome {
    std::optional<FacebookLogin> login;
    std::optional<std::string> failure;
  };
  std::optional<Outcome> outcomeOf(const std::string& address) const;

 private:
  void answer(LoginDone done, Outcome outcome);
  void remember(const FacebookLogin& login);
  // The remembered login, unless it has expired (it is forgotten then).
  std::optional<FacebookLogin> currentLogin();
  void forget(const std::string& accessToken);

  EventLoop& loop_;
  HttpClient& http_;
  Addresses addresses_;
  std::string applicationId_;
  std::optional<FacebookLogin> remembered_;
  // When the remembered token expires, in the loop's milliseconds; nothing when it named no end.
  std::optional<double> rememberedUntilMs_;
  Lifetime lifetime_;
};

}  // namespace kadrel

#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/EventLoop.h"
#include "platform/HttpClient.h"
#include "platform/Lifetime.h"
#include "platform/WebView.h"
#include "share/OAuth1.h"
#include "share/ShareEvent.h"

namespace kadrel {

// The three steps of the Twitter authorization: a request token, the user's consent on the
// authorize page in a web view, and the access token for the verifier the page hands back.
class TwitterShare {
 public:
  struct Addresses {
    std::string requestToken;
    std::string authorize;
    std::string accessToken;
  };

  TwitterShare(EventLoop& loop, HttpClient& http, OAuth1 consumer, Addresses addresses);

  // Starts a new request with webView, which must be kept alive by its owner for as long as it
  // shows the pages; answers to earlier requests are ignored from now on.
  void initAuthProcess(std::weak_ptr<WebView> webView);

  // The token in an answer: "oauth_token" and "oauth_token_secret" among the "&"-separated
  // pairs; nothing unless both are there.
  static std::optional<OAuthToken> tokenIn(const std::string& body);
  // The verifier in an address: the text after "oauth_verifier=" up to the end (or up to a
  // second marker); nothing without the marker or without a character after it.
  static std::optional<std::string> verifierIn(const std::string& address);

  // Where the events go: twitterVerified, twitterAuthorized, twitterRefused, twitterUnreachable.
  std::function<void(const ShareEvent&)> onEvent;

 private:
  void requestTokenHandler(int request, std::weak_ptr<WebView> webView, const HttpAnswer& answer);
  void addressHandler(int request, const std::string& address);
  void accessTokenHandler(int request, const HttpAnswer& answer);
  // The token of a delivered answer; a refusal or a transport failure is reported instead.
  std::optional<OAuthToken> tokenOrReport(const HttpAnswer& answer);
  void send(const std::string& url, const OAuth1::Parameters& parameters, const OAuthToken* token,
            std::function<void(HttpAnswer)> done);
  void report(const ShareEvent& event) {
    if (onEvent) onEvent(event);
  }

  EventLoop& loop_;
  HttpClient& http_;
  OAuth1 consumer_;
  Addresses addresses_;
  int request_ = 0;
  OAuthToken requestToken_;
  bool verifierRead_ = false;
  Lifetime lifetime_;
};

}  // namespace kadrel

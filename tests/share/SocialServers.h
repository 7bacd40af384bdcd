#pragma once

#include <httplib.h>

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "support/ServingThread.h"

namespace kadrel {

// One local server on 127.0.0.1 that plays the Twitter OAuth host and status update, the
// Facebook OAuth dialog and Graph API, and the shortener proxy. Every OAuth request is checked
// as a provider checks it: its HMAC-SHA1 signature (computed here independently of the client's
// code), its consumer and token, a fresh nonce, and a timestamp in whole seconds within five
// minutes of this machine's clock. The token secrets hold characters that must be
// percent-encoded in the signature's key.
class SocialServers {
 public:
  static constexpr const char* kConsumerKey = "cK7dQ2mX9pL4vR8sT1wZa";
  static constexpr const char* kConsumerSecret = "sEcRet43lettersAndDigits0123456789abcdefghi";
  static constexpr const char* kRequestToken = "req-token-1";
  static constexpr const char* kRequestSecret = "req/secret!1";
  static constexpr const char* kVerifier = "v3r1f13r";
  static constexpr const char* kAccessToken = "acc-token-1";
  static constexpr const char* kAccessSecret = "acc*secret'(1)";
  static constexpr const char* kAppId = "123456789012345";
  static constexpr const char* kFacebookToken = "fb-token-1";
  static constexpr const char* kShortUrl = "http://goo.gl/Kd7x";

  using Fields = std::map<std::string, std::string>;
  // A request that reached the server, with its decoded parameters and its body as sent.
  struct Received {
    std::string method;
    std::string path;
    Fields fields;
    std::string body;
  };

  SocialServers();
  ~SocialServers();

  // "http://127.0.0.1:PORT/".
  const std::string& base() const { return base_; }

  // What the token answers leave out: "" (nothing), "oauth_token" or "oauth_token_secret".
  void setRequestTokenOmits(const std::string& name);
  void setAccessTokenOmits(const std::string& name);
  // The request-token answer is this body (status 200) in place of a token.
  void setRequestTokenBody(const std::string& body);
  void setShortenerFails(bool fails);
  // The shortener holds its answer until a request token has been answered, or 10 s.
  void setShortenerWaitsForSignIn(bool waits);
  // Whether the shortener, told to wait, saw the request token answered first.
  bool shortenerSawSignInFirst() const;
  void setStatusUpdateFails(bool fails);
  // The dialog's tokens serve for this many seconds (0: the answer names no end).
  void setFacebookExpiresIn(int seconds);
  // The Graph API refuses the dialog's token from now on, and the dialog hands out a new one.
  void revokeFacebookToken();
  // The token the dialog hands out now.
  std::string facebookToken() const;
  std::vector<Received> received() const;
  std::vector<Received> receivedAt(const std::string& path) const;
  // Why OAuth requests were refused; empty when every one was good.
  std::vector<std::string> refusals() const;

  // The answer to a GET of address, as a browser would see it: the Location of a redirect, or
  // empty for a page.
  std::string redirectOf(const std::string& address) const;

 private:
  // Checks the OAuth parameters of a request; an empty text when they are good.
  std::string refusalOf(const httplib::Request& request, const Fields& fields,
                        const std::string& tokenSecret, const std::string& token);
  void record(const httplib::Request& request, const Fields& fields);
  // The token the dialog hands out now; the caller holds mutex_.
  std::string facebookTokenLocked() const;
  Fields fieldsOf(const httplib::Request& request) const;
  void serveTwitter();
  void serveFacebook();
  void serveShortener();

  httplib::Server server_;
  int port_ = 0;
  std::string base_;
  std::unique_ptr<ServingThread> thread_;
  mutable std::mutex mutex_;
  std::vector<Received> received_;
  std::vector<std::string> refusals_;
  std::set<std::string> nonces_;
  std::string requestOmits_;
  std::optional<std::string> requestBody_;
  std::string accessOmits_;
  bool shortenerFails_ = false;
  bool shortenerWaits_ = false;
  bool requestTokenAnswered_ = false;
  bool shortenerSawSignInFirst_ = false;
  std::condition_variable signInAnswered_;
  bool statusUpdateFails_ = false;
  int facebookExpiresIn_ = 0;
  int facebookTokens_ = 1;
};

}  // namespace kadrel

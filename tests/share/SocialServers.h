#pragma once

#include <httplib.h>

#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include <vector>
#include "support/ServingThread.h"

namespace kadrel {

// One local server on 127.0.0.1 that plays the Twitter OAuth host and status update, the
// Facebook OAuth dialog and Graph API, and the shortener proxy. Every OAuth request is checked:
// its HMAC-SHA1 signature (computed here independently of the client's code), its consumer and
// token, a fresh nonce and a timestamp.
class SocialServers {
 public:
  static constexpr const char* kConsumerKey = "cK7dQ2mX9pL4vR8sT1wZa";
  static constexpr const char* kConsumerSecret = "sEcRet43lettersAndDigits0123456789abcdefghi";
  static constexpr const char* kRequestToken = "req-token-1";
  static constexpr const char* kRequestSecret = "req-secret-1";
  static constexpr const char* kVerifier = "v3r1f13r";
  static constexpr const char* kAccessToken = "acc-token-1";
  static constexpr const char* kAccessSecret = "acc-secret-1";
  static constexpr const char* kAppId = "123456789012345";
  static constexpr const char* kFacebookToken = "fb-token-1";
  static constexpr const char* kShortUrl = "http://goo.gl/Kd7x";

  using Fields = std::map<std::string, std::string>;
  // A request that reached the server, with its decoded parameters.
  struct Received {
    std::string method;
    std::string path;
    Fields fields;
  };

  SocialServers();
  ~SocialServers();

  // "http://127.0.0.1:PORT/".
  const std::string& base() const { return base_; }

  // What the token answers leave out: "" (nothing), "oauth_token" or "oauth_token_secret".
  void setRequestTokenOmits(const std::string& name);
  void setAccessTokenOmits(const std::string& name);
  void setShortenerFails(bool fails);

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
  Fields fieldsOf(const httplib::Request& request) const;
  void serveTwitter();
  void serveFacebook();

  httplib::Server server_;
  int port_ = 0;
  std::string base_;
  std::unique_ptr<ServingThread> thread_;
  mutable std::mutex mutex_;
  std::vector<Received> received_;
  std::vector<std::string> refusals_;
  std::set<std::string> nonces_;
  std::string requestOmits_;
  std::string accessOmits_;
  bool shortenerFails_ = false;
};

}  // namespace kadrel

#include "SocialServers.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <algorithm>
#include <chrono>

namespace kadrel {

namespace {

// Percent-encoding as RFC 5849 section 3.6 has it, written here once more so that the server
// does not check the client with the client's own code.
std::string encoded(const std::string& text) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (const unsigned char c : text) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
        c == '.' || c == '_' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

std::string decoded(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '+') {
      out += ' ';
    } else if (text[i] == '%' && i + 2 < text.size()) {
      out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

std::string hmacSha1(const std::string& key, const std::string& text) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  HMAC(EVP_sha1(), key.data(), static_cast<int>(key.size()),
       reinterpret_cast<const unsigned char*>(text.data()), text.size(), digest, &length);
  std::string out(64, '\0');
  out.resize(static_cast<std::size_t>(
      EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), digest, length)));
  return out;
}

std::string field(const SocialServers::Fields& fields, const std::string& name) {
  const auto it = fields.find(name);
  return it == fields.end() ? std::string() : it->second;
}

// Whole seconds since 1970, within five minutes of this machine's clock, as providers take them.
bool isFreshTimestamp(const std::string& text) {
  if (text.empty() || text.size() > 12 ||
      text.find_first_not_of("0123456789") != std::string::npos) {
    return false;
  }
  const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                       std::chrono::system_clock::now().time_since_epoch())
                       .count();
  return std::abs(std::stoll(text) - now) <= 300;
}

std::string tokenAnswer(const std::string& token, const std::string& secret,
                        const std::string& omits) {
  std::string body;
  if (omits != "oauth_token") body += "oauth_token=" + token + "&";
  if (omits != "oauth_token_secret") body += "oauth_token_secret=" + secret + "&";
  return body + "oauth_callback_confirmed=true";
}

}  // namespace

SocialServers::SocialServers() {
  serveTwitter();
  serveFacebook();
  serveShortener();
  port_ = server_.bind_to_any_port("127.0.0.1");
  EXPECT_GT(port_, 0);
  base_ = "http://127.0.0.1:" + std::to_string(port_) + "/";
  thread_ = std::make_unique<ServingThread>([this] { server_.listen_after_bind(); },
                                            [this] { return server_.is_running(); },
                                            [this] { server_.stop(); });
}

SocialServers::~SocialServers() = default;

void SocialServers::serveShortener() {
  server_.Get("/googleUrlShortenerProxy.php",
              [this](const httplib::Request& request, httplib::Response& response) {
                record(request, fieldsOf(request));
                std::unique_lock lock(mutex_);
                if (shortenerWaits_) {
                  shortenerSawSignInFirst_ = signInAnswered_.wait_for(
                      lock, std::chrono::seconds(10), [this] { return requestTokenAnswered_; });
                }
                if (shortenerFails_) {
                  response.status = 500;
                  response.set_content("quota exceeded", "text/plain");
                } else {
                  response.set_content(kShortUrl, "text/plain");
                }
              });
}

void SocialServers::serveTwitter() {
  server_.Get(
      "/oauth/request_token", [this](const httplib::Request& request, httplib::Response& response) {
        const Fields fields = fieldsOf(request);
        record(request, fields);
        if (const auto refusal = refusalOf(request, fields, "", ""); !refusal.empty()) {
          response.status = 401;
          return;
        }
        std::lock_guard lock(mutex_);
        response.set_content(
            requestBody_.value_or(tokenAnswer(kRequestToken, kRequestSecret, requestOmits_)),
            "text/plain");
        requestTokenAnswered_ = true;
        signInAnswered_.notify_all();
      });
  server_.Get("/oauth/authorize",
              [this](const httplib::Request& request, httplib::Response& response) {
                record(request, fieldsOf(request));
                if (request.get_param_value("oauth_token") != kRequestToken) {
                  response.status = 403;
                  return;
                }
                response.set_redirect(base_ + "login?oauth_token=" + kRequestToken);
              });
  server_.Get("/login", [this](const httplib::Request& request, httplib::Response& response) {
    record(request, fieldsOf(request));
    response.set_redirect(base_ + "callback?oauth_token=" + kRequestToken +
                          "&oauth_verifier=" + kVerifier);
  });
  server_.Get("/callback", [this](const httplib::Request& request, httplib::Response& response) {
    record(request, fieldsOf(request));
    response.set_content("<html>You may close this page.</html>", "text/html");
  });
  server_.Get(
      "/oauth/access_token", [this](const httplib::Request& request, httplib::Response& response) {
        const Fields fields = fieldsOf(request);
        record(request, fields);
        auto refusal = refusalOf(request, fields, kRequestSecret, kRequestToken);
        if (refusal.empty() && field(fields, "oauth_verifier") != kVerifier) {
          refusal = "wrong verifier " + field(fields, "oauth_verifier");
          std::lock_guard lock(mutex_);
          refusals_.push_back(refusal);
        }
        if (!refusal.empty()) {
          response.status = 401;
          return;
        }
        std::lock_guard lock(mutex_);
        response.set_content(tokenAnswer(kAccessToken, kAccessSecret, accessOmits_), "text/plain");
      });
  server_.Post("/1.1/statuses/update.json",
               [this](const httplib::Request& request, httplib::Response& response) {
                 const Fields fields = fieldsOf(request);
                 record(request, fields);
                 if (!refusalOf(request, fields, kAccessSecret, kAccessToken).empty()) {
                   response.status = 401;
                   return;
                 }
                 std::lock_guard lock(mutex_);
                 if (statusUpdateFails_) {
                   response.status = 403;
                   response.set_content(
                       "{\"errors\":[{\"code\":187,\"message\":\"Status is a "
                       "duplicate.\"}]}",
                       "application/json");
                   return;
                 }
                 response.set_content("{\"id\":42}", "application/json");
               });
}

void SocialServers::serveFacebook() {
  server_.Get(
      "/dialog/oauth", [this](const httplib::Request& request, httplib::Response& response) {
        const Fields fields = fieldsOf(request);
        record(request, fields);
        const std::string redirect = field(fields, "redirect_uri");
        if (field(fields, "client_id") == kAppId && field(fields, "scope") == "publish_stream" &&
            field(fields, "response_type") == "token") {
          std::lock_guard lock(mutex_);
          response.set_redirect(redirect + "#access_token=" + facebookTokenLocked() +
                                "&expires_in=" + std::to_string(facebookExpiresIn_));
        } else {
          response.set_redirect(redirect + "?error=access_denied&error_description=bad+dialog");
        }
      });
  server_.Get("/connect/login_success.html",
              [this](const httplib::Request& request, httplib::Response& response) {
                record(request, fieldsOf(request));
                response.set_content("<html>Success</html>", "text/html");
              });
  server_.Post("/me/feed/", [this](const httplib::Request& request, httplib::Response& response) {
    const Fields fields = fieldsOf(request);
    record(request, fields);
    std::lock_guard lock(mutex_);
    if (field(fields, "access_token") != facebookTokenLocked()) {
      response.status = 400;
      response.set_content(
          "{\"error\":{\"message\":\"Invalid OAuth access token.\",\"type\":\"OAuthException\","
          "\"code\":190}}",
          "application/json");
      return;
    }
    response.set_content("{\"id\":\"100_200\"}", "application/json");
  });
}

SocialServers::Fields SocialServers::fieldsOf(const httplib::Request& request) const {
  Fields fields;
  for (const auto& [name, value] : request.params) fields[name] = value;
  if (request.method == "POST") {
    std::size_t start = 0;
    const std::string& body = request.body;
    while (start < body.size()) {
      const std::size_t end = std::min(body.find('&', start), body.size());
      const std::string pair = body.substr(start, end - start);
      const std::size_t equals = pair.find('=');
      fields[decoded(pair.substr(0, equals))] =
          equals == std::string::npos ? std::string() : decoded(pair.substr(equals + 1));
      start = end + 1;
    }
  }
  return fields;
}

std::string SocialServers::refusalOf(const httplib::Request& request, const Fields& fields,
                                     const std::string& tokenSecret, const std::string& token) {
  std::vector<std::string> pairs;
  for (const auto& [name, value] : fields) {
    if (name != "oauth_signature") pairs.push_back(encoded(name) + "=" + encoded(value));
  }
  std::sort(pairs.begin(), pairs.end());
  std::string normalized;
  for (const auto& pair : pairs) normalized += (normalized.empty() ? "" : "&") + pair;
  const std::string base = request.method + "&" +
                           encoded("http://127.0.0.1:" + std::to_string(port_) + request.path) +
                           "&" + encoded(normalized);
  const std::string expected =
      hmacSha1(encoded(kConsumerSecret) + "&" + encoded(tokenSecret), base);
  std::string refusal;
  if (field(fields, "oauth_consumer_key") != kConsumerKey) refusal = "wrong consumer key";
  if (field(fields, "oauth_token") != token) refusal = "wrong token";
  if (field(fields, "oauth_signature_method") != "HMAC-SHA1") refusal = "not HMAC-SHA1";
  if (!isFreshTimestamp(field(fields, "oauth_timestamp"))) {
    refusal = "timestamp " + field(fields, "oauth_timestamp") + " is not the time in seconds";
  }
  if (field(fields, "oauth_signature") != expected) refusal = "bad signature for " + base;
  std::lock_guard lock(mutex_);
  const std::string nonce = field(fields, "oauth_nonce");
  if (nonce.empty() || !nonces_.insert(nonce).second) refusal = "nonce missing or used twice";
  if (!refusal.empty()) refusals_.push_back(request.path + ": " + refusal);
  return refusal;
}

void SocialServers::record(const httplib::Request& request, const Fields& fields) {
  std::lock_guard lock(mutex_);
  received_.push_back({request.method, request.path, fields, request.body});
}

void SocialServers::setRequestTokenOmits(const std::string& name) {
  std::lock_guard lock(mutex_);
  requestOmits_ = name;
}

void SocialServers::setAccessTokenOmits(const std::string& name) {
  std::lock_guard lock(mutex_);
  accessOmits_ = name;
}

void SocialServers::setRequestTokenBody(const std::string& body) {
  std::lock_guard lock(mutex_);
  requestBody_ = body;
}

void SocialServers::setShortenerFails(bool fails) {
  std::lock_guard lock(mutex_);
  shortenerFails_ = fails;
}

void SocialServers::setShortenerWaitsForSignIn(bool waits) {
  std::lock_guard lock(mutex_);
  shortenerWaits_ = waits;
}

bool SocialServers::shortenerSawSignInFirst() const {
  std::lock_guard lock(mutex_);
  return shortenerSawSignInFirst_;
}

void SocialServers::setStatusUpdateFails(bool fails) {
  std::lock_guard lock(mutex_);
  statusUpdateFails_ = fails;
}

void SocialServers::setFacebookExpiresIn(int seconds) {
  std::lock_guard lock(mutex_);
  facebookExpiresIn_ = seconds;
}

void SocialServers::revokeFacebookToken() {
  std::lock_guard lock(mutex_);
  ++facebookTokens_;
}

std::string SocialServers::facebookToken() const {
  std::lock_guard lock(mutex_);
  return facebookTokenLocked();
}

std::string SocialServers::facebookTokenLocked() const {
  return facebookTokens_ == 1 ? kFacebookToken : "fb-token-" + std::to_string(facebookTokens_);
}

std::vector<SocialServers::Received> SocialServers::received() const {
  std::lock_guard lock(mutex_);
  return received_;
}

std::vector<SocialServers::Received> SocialServers::receivedAt(const std::string& path) const {
  std::vector<Received> at;
  for (const auto& request : received()) {
    if (request.path == path) at.push_back(request);
  }
  return at;
}

std::vector<std::string> SocialServers::refusals() const {
  std::lock_guard lock(mutex_);
  return refusals_;
}

std::string SocialServers::redirectOf(const std::string& address) const {
  EXPECT_EQ(address.rfind(base_, 0), 0u) << address;
  std::string target = "/" + address.substr(base_.size());
  target = target.substr(0, target.find('#'));
  httplib::Client client("127.0.0.1", port_);
  const auto result = client.Get(target.c_str());
  EXPECT_TRUE(result) << address;
  if (!result || result->status / 100 != 3) return {};
  return result->get_header_value("Location");
}

}  // namespace kadrel

#include "share/TwitterShare.h"

#include "format/Url.h"
#include "share/ProviderAnswer.h"

namespace kadrel {

namespace {

constexpr std::string_view kVerifierMarker = "oauth_verifier=";

}  // namespace

TwitterShare::TwitterShare(EventLoop& loop, HttpClient& http, OAuth1 consumer, Addresses addresses)
    : loop_(loop), http_(http), consumer_(std::move(consumer)), addresses_(std::move(addresses)) {}

std::optional<OAuthToken> TwitterShare::tokenIn(const std::string& body) {
  std::optional<std::string> key;
  std::optional<std::string> secret;
  std::size_t start = 0;
  while (start <= body.size()) {
    const std::size_t end = std::min(body.find('&', start), body.size());
    const std::string part = body.substr(start, end - start);
    start = end + 1;
    const std::size_t equals = part.find('=');
    // A part that is not exactly two pieces around one "=" is skipped.
    if (equals == std::string::npos || part.find('=', equals + 1) != std::string::npos) continue;
    const std::string name = part.substr(0, equals);
    if (name == "oauth_token") key = part.substr(equals + 1);
    if (name == "oauth_token_secret") secret = part.substr(equals + 1);
  }
  if (!key || !secret) return std::nullopt;
  return OAuthToken{*key, *secret};
}

std::optional<std::string> TwitterShare::verifierIn(const std::string& address) {
  const std::size_t marker = address.find(kVerifierMarker);
  if (marker == std::string::npos) return std::nullopt;
  const std::size_t start = marker + kVerifierMarker.size();
  const std::size_t second = address.find(kVerifierMarker, start);
  std::string verifier =
      address.substr(start, second == std::string::npos ? second : second - start);
  if (verifier.empty()) return std::nullopt;
  return verifier;
}

void TwitterShare::send(const std::string& url, const OAuth1::Parameters& parameters,
                        const OAuthToken* token, std::function<void(HttpAnswer)> done) {
  HttpRequest::Query query = parameters;
  for (auto& parameter : consumer_.sign("GET", url, parameters, token)) {
    query.push_back(std::move(parameter));
  }
  http_.send(HttpRequest::get(url, std::move(query)), lifetime_.guard(std::move(done)));
}

void TwitterShare::initAuthProcess(std::weak_ptr<WebView> webView) {
  const int request = ++request_;
  requestToken_ = {};
  verifierRead_ = false;
  send(addresses_.requestToken, {}, nullptr, [this, request, webView](HttpAnswer answer) {
    requestTokenHandler(request, webView, answer);
  });
}

std::optional<OAuthToken> TwitterShare::tokenOrReport(const HttpAnswer& answer) {
  if (!answer.delivered) {
    report(ShareEvent::TwitterUnreachable{answer.reason});
    return std::nullopt;
  }
  auto token = tokenIn(answer.body);
  if (!token) {
    report(
        ShareEvent::TwitterRefused{ProviderAnswer::quoted("Twitter", answer.status, answer.body)});
  }
  return token;
}

void TwitterShare::requestTokenHandler(int request, std::weak_ptr<WebView> webView,
                                       const HttpAnswer& answer) {
  if (request != request_) return;
  const auto token = tokenOrReport(answer);
  if (!token) return;
  requestToken_ = *token;
  const auto view = webView.lock();
  if (!view) return;
  // The key is the provider's text: encoded, it cannot add parameters or leave the address.
  view->loadUrl(addresses_.authorize + "?oauth_token=" + percentEncode(token->key));
  view->onAddressChange = lifetime_.guard(
      [this, request](const std::string& address) { addressHandler(request, address); });
}

void TwitterShare::addressHandler(int request, const std::string& address) {
  if (request != request_ || verifierRead_) return;
  const auto verifier = verifierIn(address);
  if (!verifier) return;
  verifierRead_ = true;
  send(addresses_.accessToken, {{"oauth_verifier", *verifier}}, &requestToken_,
       [this, request](HttpAnswer answer) { accessTokenHandler(request, answer); });
  // Reported from the loop: its handler disposes of the web view that is calling us now.
  loop_.post(lifetime_.guard([this, request] {
    if (request == request_) report(ShareEvent::TwitterVerified{});
  }));
}

void TwitterShare::accessTokenHandler(int request, const HttpAnswer& answer) {
  if (request != request_) return;
  if (const auto token = tokenOrReport(answer)) {
    report(ShareEvent::TwitterAuthorized{*token});
  }
}

}  // namespace kadrel

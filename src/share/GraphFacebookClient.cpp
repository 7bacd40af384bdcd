#include "share/GraphFacebookClient.h"

#include <charconv>
#include <memory>

#include "share/OAuth1.h"
#include "share/ProviderAnswer.h"

namespace kadrel {

namespace {

std::optional<std::string> valueOf(const OAuth1::Parameters& parameters, const std::string& name) {
  for (const auto& [key, value] : parameters) {
    if (key == name) return value;
  }
  return std::nullopt;
}

// The seconds of an expires_in value; 0 (no stated end) for anything but a decimal number.
std::int64_t secondsOf(const std::optional<std::string>& text) {
  if (!text) return 0;
  std::int64_t seconds = 0;
  const char* end = text->data() + text->size();
  const auto [stop, error] = std::from_chars(text->data(), end, seconds);
  return error == std::errc() && stop == end && seconds > 0 ? seconds : 0;
}

// How the Graph API says that the token is no good: expired, revoked or short of a permission.
bool refusesToken(long status) {
  return status == 400 || status == 401 || status == 403;
}

}  // namespace

GraphFacebookClient::GraphFacebookClient(EventLoop& loop, HttpClient& http, Addresses addresses)
    : loop_(loop), http_(http), addresses_(std::move(addresses)) {}

void GraphFacebookClient::init(const std::string& applicationId, LoginDone done) {
  applicationId_ = applicationId;
  if (auto login = currentLogin()) answer(std::move(done), {std::move(login), std::nullopt});
}

void GraphFacebookClient::remember(const FacebookLogin& login) {
  remembered_ = login;
  rememberedUntilMs_.reset();
  if (login.expiresInSeconds > 0) {
    rememberedUntilMs_ = loop_.now() + static_cast<double>(login.expiresInSeconds) * 1000;
  }
}

std::optional<FacebookLogin> GraphFacebookClient::currentLogin() {
  if (remembered_ && rememberedUntilMs_ && loop_.now() >= *rememberedUntilMs_) {
    forget(remembered_->accessToken);
  }
  return remembered_;
}

void GraphFacebookClient::forget(const std::string& accessToken) {
  // A newer login may have replaced the refused token meanwhile: that one stays.
  if (!remembered_ || remembered_->accessToken != accessToken) return;
  remembered_.reset();
  rememberedUntilMs_.reset();
}

std::string GraphFacebookClient::dialogAddress(const std::vector<std::string>& permissions) const {
  std::string scope;
  for (const auto& permission : permissions) scope += (scope.empty() ? "" : ",") + permission;
  return addresses_.dialog + "?" +
         OAuth1::formEncoded({{"client_id", applicationId_},
                              {"redirect_uri", addresses_.redirect},
                              {"scope", scope},
                              {"response_type", "token"},
                              {"display", "touch"}});
}

std::optional<GraphFacebookClient::Outcome> GraphFacebookClient::outcomeOf(
    const std::string& address) const {
  if (!address.starts_with(addresses_.redirect)) return std::nullopt;
  const std::string rest = address.substr(addresses_.redirect.size());
  if (rest.empty() || (rest.front() != '#' && rest.front() != '?')) return std::nullopt;
  // The token comes in the fragment, a refusal in the query; either may carry either.
  std::string encoded = rest.substr(1);
  for (char& c : encoded) {
    if (c == '#' || c == '?') c = '&';
  }
  const auto parameters = OAuth1::formParameters(encoded);
  if (const auto token = valueOf(parameters, "access_token"); token && !token->empty()) {
    return Outcome{FacebookLogin{*token, secondsOf(valueOf(parameters, "expires_in"))},
                   std::nullopt};
  }
  if (const auto error = valueOf(parameters, "error")) {
    const auto reason = valueOf(parameters, "error_description");
    return Outcome{std::nullopt, *error + (reason ? ": " + *reason : std::string())};
  }
  return std::nullopt;
}

void GraphFacebookClient::login(LoginDone done, const std::vector<std::string>& permissions,
                                WebView& webView) {
  auto answered = std::make_shared<bool>(false);
  webView.onAddressChange = lifetime_.guard([this, done, answered](const std::string& address) {
    if (*answered) return;
    auto outcome = outcomeOf(address);
    if (!outcome) return;
    *answered = true;
    if (outcome->login) remember(*outcome->login);
    answer(done, std::move(*outcome));
  });
  webView.loadUrl(dialogAddress(permissions));
}

void GraphFacebookClient::answer(LoginDone done, Outcome outcome) {
  loop_.post(lifetime_.guard([done = std::move(done), outcome = std::move(outcome)] {
    done(outcome.login, outcome.failure);
  }));
}

void GraphFacebookClient::api(const std::string& path, ApiDone done, const Parameters& parameters) {
  const auto login = currentLogin();
  if (!login) {
    loop_.post(lifetime_.guard([done = std::move(done)] {
      done(std::nullopt, std::string("not signed in to Facebook"));
    }));
    return;
  }
  Parameters all = parameters;
  all.emplace_back("access_token", login->accessToken);
  // The path is written from the root ("/me/feed/"); the base ends in "/" already.
  const std::string address = addresses_.graph + path.substr(path.starts_with('/') ? 1 : 0);
  http_.send(
      HttpRequest::post(address, "application/x-www-form-urlencoded", OAuth1::formEncoded(all)),
      lifetime_.guard(
          [this, done = std::move(done), token = login->accessToken](HttpAnswer answer) {
            if (!answer.delivered) return done(std::nullopt, answer.reason);
            if (answer.status / 100 == 2 && !answer.body.empty()) {
              return done(std::move(answer.body), std::nullopt);
            }
            if (refusesToken(answer.status)) forget(token);
            done(std::nullopt, ProviderAnswer::quoted("Facebook", answer.status, answer.body));
          }));
}

}  // namespace kadrel

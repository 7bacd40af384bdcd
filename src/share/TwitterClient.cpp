#include "share/TwitterClient.h"

#include <algorithm>

#include "format/Text.h"
#include "share/ProviderAnswer.h"

namespace kadrel {

TwitterClient::TwitterClient(HttpClient& http, OAuth1 consumer, OAuthToken accessToken,
                             std::string statusUpdateUrl)
    : http_(http),
      consumer_(std::move(consumer)),
      accessToken_(std::move(accessToken)),
      statusUpdateUrl_(std::move(statusUpdateUrl)) {}

std::string TwitterClient::firstCharacters(const std::string& text, std::size_t count) {
  std::size_t at = 0;
  for (std::size_t taken = 0; taken < count && at < text.size(); ++taken) {
    at += std::max<std::size_t>(utf8SequenceLength(text, at), 1);
  }
  return text.substr(0, at);
}

void TwitterClient::updateStatus(const std::string& text, Done done) {
  OAuth1::Parameters form = {{"status", firstCharacters(text, kMaxCharacters)}};
  for (auto& parameter : consumer_.sign("POST", statusUpdateUrl_, form, &accessToken_)) {
    form.push_back(std::move(parameter));
  }
  http_.send(HttpRequest::post(statusUpdateUrl_, "application/x-www-form-urlencoded",
                               OAuth1::formEncoded(form)),
             lifetime_.guard([done = std::move(done)](HttpAnswer answer) {
               if (!answer.delivered) return done(false, answer.reason);
               const bool posted = answer.status / 100 == 2;
               done(posted, posted ? answer.body
                                   : ProviderAnswer::quoted("Twitter", answer.status, answer.body));
             }));
}

}  // namespace kadrel

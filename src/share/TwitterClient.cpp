#include "share/TwitterClient.h"

namespace kadrel {

namespace {

// The length of the UTF-8 sequence that starts at text[at]: 1 for a byte that starts none.
std::size_t sequenceLength(const std::string& text, std::size_t at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  const std::size_t length = lead < 0x80           ? 1
                             : (lead >> 5) == 0x6  ? 2
                             : (lead >> 4) == 0xE  ? 3
                             : (lead >> 3) == 0x1E ? 4
                                                   : 1;
  if (at + length > text.size()) return 1;
  for (std::size_t i = 1; i < length; ++i) {
    if ((static_cast<unsigned char>(text[at + i]) & 0xC0) != 0x80) return 1;
  }
  return length;
}

}  // namespace

TwitterClient::TwitterClient(HttpClient& http, OAuth1 consumer, OAuthToken accessToken,
                             std::string statusUpdateUrl)
    : http_(http),
      consumer_(std::move(consumer)),
      accessToken_(std::move(accessToken)),
      statusUpdateUrl_(std::move(statusUpdateUrl)) {}

std::string TwitterClient::firstCharacters(const std::string& text, std::size_t count) {
  std::size_t at = 0;
  for (std::size_t taken = 0; taken < count && at < text.size(); ++taken) {
    at += sequenceLength(text, at);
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
                                   : "Twitter answered " + std::to_string(answer.status) + ": " +
                                         answer.body);
             }));
}

}  // namespace kadrel

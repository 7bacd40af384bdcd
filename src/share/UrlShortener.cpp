#include "share/UrlShortener.h"

namespace kadrel {

UrlShortener::UrlShortener(HttpClient& http, std::string proxyUrl, std::string apiUrl)
    : http_(http), proxyUrl_(std::move(proxyUrl)), apiUrl_(std::move(apiUrl)) {}

void UrlShortener::shorten(const std::string& longUrl, const std::string& apiKey,
                           std::function<void(std::string shortUrl)> done) {
  http_.send(
      HttpRequest::get(proxyUrl_, {{"googleUrl", apiUrl_}, {"key", apiKey}, {"longUrl", longUrl}}),
      lifetime_.guard([done = std::move(done)](HttpAnswer answer) {
        if (answer.delivered && answer.status / 100 == 2 && !answer.body.empty()) {
          done(std::move(answer.body));
        }
      }));
}

}  // namespace kadrel

#include "share/UrlShortener.h"

#include "platform/Translation.h"

namespace kadrel {

UrlShortener::UrlShortener(HttpClient& http, std::string proxyUrl, std::string apiUrl)
    : http_(http), proxyUrl_(std::move(proxyUrl)), apiUrl_(std::move(apiUrl)) {}

void UrlShortener::shorten(const std::string& longUrl, const std::string& apiKey,
                           std::function<void(Result<std::string> shortUrl)> done) {
  http_.send(
      HttpRequest::get(proxyUrl_, {{"googleUrl", apiUrl_}, {"key", apiKey}, {"longUrl", longUrl}}),
      lifetime_.guard([done = std::move(done)](HttpAnswer answer) {
        if (!answer.delivered) {
          return done(Status::failure(
              fillIn(tr("The shortener could not be reached: {1}"), {answer.reason})));
        }
        if (answer.status / 100 != 2 || answer.body.empty()) {
          return done(Status::failure(fillIn(tr("The shortener answered {1} with no short address"),
                                             {std::to_string(answer.status)})));
        }
        done(std::move(answer.body));
      }));
}

}  // namespace kadrel

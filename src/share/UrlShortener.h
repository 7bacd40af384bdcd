#pragma once

#include <functional>
#include <string>

#include "format/Result.h"
#include "platform/HttpClient.h"
#include "platform/Lifetime.h"

namespace kadrel {

// Asks the maker's shortener proxy for the short form of an address: one GET with the
// shortener API's address, the API key and the long address; the whole body is the short
// address. A failure in transport, an error status or an empty body gives no short address.
class UrlShortener {
 public:
  UrlShortener(HttpClient& http, std::string proxyUrl, std::string apiUrl);

  // done runs on the loop with the short address or why there is none, and never after the
  // shortener is gone.
  void shorten(const std::string& longUrl, const std::string& apiKey,
               std::function<void(Result<std::string> shortUrl)> done);

 private:
  HttpClient& http_;
  std::string proxyUrl_;
  std::string apiUrl_;
  Lifetime lifetime_;
};

}  // namespace kadrel

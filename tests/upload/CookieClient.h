#pragma once

#include <httplib.h>

#include <map>
#include <string>

namespace kadrel {

// A client that keeps the cookies the gateway sets, as the upload client does.
struct CookieClient {
  explicit CookieClient(int port) : http("127.0.0.1", port) {}
  httplib::Result post(const std::string& path, const std::string& body, const char* type) {
    httplib::Headers headers;
    std::string cookie;
    for (const auto& [name, value] : cookies)
      cookie += (cookie.empty() ? "" : "; ") + name + "=" + value;
    if (!cookie.empty()) headers.emplace("Cookie", cookie);
    httplib::Result answer = http.Post(path, headers, body, type);
    if (!answer) return answer;
    for (auto [it, end] = answer->headers.equal_range("Set-Cookie"); it != end; ++it) {
      const std::string pair = it->second.substr(0, it->second.find(';'));
      cookies[pair.substr(0, pair.find('='))] = pair.substr(pair.find('=') + 1);
    }
    return answer;
  }
  httplib::Client http;
  std::map<std::string, std::string> cookies;
};

}  // namespace kadrel

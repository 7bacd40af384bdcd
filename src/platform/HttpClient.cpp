#include "platform/HttpClient.h"

#include "format/Url.h"

namespace kadrel {

HttpRequest HttpRequest::get(std::string url, Query query) {
  HttpRequest request;
  request.method = Method::Get;
  request.url = std::move(url);
  request.query = std::move(query);
  return request;
}

HttpRequest HttpRequest::post(std::string url, std::string contentType, std::string bytes) {
  return post(std::move(url), std::move(contentType),
              [bytes = std::move(bytes)]() -> Result<std::string> { return bytes; });
}

HttpRequest HttpRequest::post(std::string url, std::string contentType, BodySource body) {
  HttpRequest request;
  request.method = Method::Post;
  request.url = std::move(url);
  request.contentType = std::move(contentType);
  request.body = std::move(body);
  return request;
}

std::string HttpRequest::address() const {
  std::string out = url;
  bool first = url.find('?') == std::string::npos;
  for (const auto& [name, value] : query) {
    out += first ? '?' : '&';
    first = false;
    out += percentEncode(name);
    out += '=';
    out += percentEncode(value);
  }
  return out;
}

}  // namespace kadrel

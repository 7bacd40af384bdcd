#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "format/Result.h"

namespace kadrel {

// One HTTP request. The body is made by a function that the client calls on its own thread just
// before sending, so that a large body (a piece of a video) is read from disk off the loop and
// only while it is needed. A body function that fails ends the request with kBodyUnavailable.
struct HttpRequest {
  enum class Method { Get, Post };
  using Query = std::vector<std::pair<std::string, std::string>>;
  using BodySource = std::function<Result<std::string>()>;

  // A GET of url with query appended (percent-encoded).
  static HttpRequest get(std::string url, Query query = {});
  // A POST of bytes as they are, sent with the given content type.
  static HttpRequest post(std::string url, std::string contentType, std::string bytes);
  // A POST whose bytes come from body, called on the client's thread. body must own what it uses.
  static HttpRequest post(std::string url, std::string contentType, BodySource body);

  // url followed by the query, each name and value percent-encoded, joined by "&" after the "?"
  // (or after the "&" when url already has a query).
  std::string address() const;

  Method method = Method::Get;
  std::string url;
  Query query;
  std::string contentType;
  BodySource body;
  // A longer response is not read: the request ends with kResponseTooLarge.
  std::uint64_t maxResponseBytes = 16u << 20;
};

// What a request came to: a response of any status with its body, or a transport failure (no
// response) with the transport's error id and a reason a person can read.
struct HttpAnswer {
  static HttpAnswer response(long status, std::string body) {
    return {true, status, std::move(body), 0, {}};
  }
  static HttpAnswer failure(int errorCode, std::string reason) {
    return {false, 0, {}, errorCode, std::move(reason)};
  }

  bool delivered = false;
  long status = 0;
  std::string body;
  int errorCode = 0;
  std::string reason;
};

// Asynchronous HTTP. Requests in flight at the same time run side by side, so a slow answer
// holds back no request that does not wait for it; a caller whose requests must keep an order
// (the pieces of an upload) sends each from the done of the one before, and such a chain keeps
// reusing one connection while the server allows it. Certificates are checked. Every request
// ends: one that cannot connect within 15 s, that receives no byte for 60 s, or that has not
// ended 120 s after it went out, however its server trickles, ends as a transport failure.
//
// The real client is CurlHttpClient (platform/curl), which programs reach through the HTTP plugin
// (PluginHttpClient) and tests link as library kadrel_curl; tests run it against servers on
// 127.0.0.1.
class HttpClient {
 public:
  using Done = std::function<void(HttpAnswer)>;

  // Transport error ids of our own, beside those of the transport library (which are positive).
  static constexpr int kBodyUnavailable = -1;
  static constexpr int kResponseTooLarge = -2;
  // The transport itself could not be loaded (its plugin is missing or broken).
  static constexpr int kPluginMissing = -3;

  // Loop thread. Requests still waiting are dropped and those in progress are abandoned; their
  // done is never called.
  virtual ~HttpClient() = default;

  // Loop thread. Sends the request; the client owns it from here (its body function runs on
  // the client's own thread). done(answer) runs exactly once, on the loop thread, later (never
  // inside send()), unless the client is destroyed first. A done that touches its owner should
  // be guarded by the owner's Lifetime. The answer is a response of any status, or a transport
  // failure: a transport library's error id (positive) or one of the ids above.
  virtual void send(HttpRequest request, Done done) = 0;
};

}  // namespace kadrel

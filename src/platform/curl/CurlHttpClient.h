#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <vector>

#include "platform/EventLoop.h"
#include "platform/HttpClient.h"
#include "platform/Worker.h"

namespace kadrel {

// HttpClient on libcurl. A request runs on a lane: an easy handle with its connection and a
// worker thread of its own, which only that thread touches. A request takes the first idle
// lane, or a new one while there are fewer than Limits::lanes, or else waits on the lane with
// the fewest requests; so a chain of requests keeps to the first lane and its connection, and
// independent requests run side by side. The lanes share one cookie store.
class CurlHttpClient final : public HttpClient {
 public:
  struct Limits {
    // A server that does not accept the connection within this time is a transport failure.
    long connectTimeoutSeconds = 15;
    // So is a request during which not one byte moves for this long,
    long stallSeconds = 60;
    // and one that has not ended this long after it went out.
    long totalSeconds = 120;
    // Requests that run at the same time, at most.
    std::size_t lanes = 4;
  };

  // Answers are posted to loop, where each request counts as background work until it ends.
  explicit CurlHttpClient(EventLoop& loop) : CurlHttpClient(loop, Limits{}) {}
  CurlHttpClient(EventLoop& loop, Limits limits);
  ~CurlHttpClient() override;
  CurlHttpClient(const CurlHttpClient&) = delete;
  CurlHttpClient& operator=(const CurlHttpClient&) = delete;

  void send(HttpRequest request, Done done) override;

 private:
  class Connection;
  class CookieStore;
  struct Lane;

  // Loop thread: the lane the next request runs on.
  Lane& laneForNextRequest();

  EventLoop& loop_;
  Limits limits_;
  std::shared_ptr<std::atomic<bool>> stopping_;
  // Declared before the lanes: their handles use it until they go.
  std::unique_ptr<CookieStore> cookies_;
  std::vector<std::unique_ptr<Lane>> lanes_;
};

}  // namespace kadrel

#pragma once

#include <atomic>
#include <memory>

#include "platform/EventLoop.h"
#include "platform/HttpClient.h"
#include "platform/Worker.h"

namespace kadrel {

// HttpClient on libcurl: one easy handle per client, used only on the client's own worker
// thread, so that requests of one client share a connection and go out strictly in order.
class CurlHttpClient final : public HttpClient {
 public:
  struct Limits {
    // A server that does not accept the connection within this time is a transport failure.
    long connectTimeoutSeconds = 15;
    // So is a request during which not one byte moves for this long.
    long stallSeconds = 60;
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

  EventLoop& loop_;
  std::shared_ptr<std::atomic<bool>> stopping_;
  std::unique_ptr<Connection> connection_;
  // Declared last: joined before the connection it uses goes.
  Worker worker_;
};

}  // namespace kadrel

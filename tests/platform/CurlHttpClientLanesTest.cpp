// How the libcurl client runs requests side by side and ends each by its deadline, against a
// server on 127.0.0.1 that the tests start.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/curl/CurlHttpClient.h"
#include "support/LocalSite.h"
#include "support/VirtualLoop.h"

namespace kadrel {
namespace {

using namespace std::chrono_literals;

// /held answers once /quick has been answered, or after 10 s. /quick answers at once and keeps
// the cookie it came with; /login sets one. /trickle declares a megabyte and sends a byte every
// 50 ms, for 30 s at most, and tells whether the client hung up before.
class LanesServer {
 public:
  std::string url(const std::string& path) const { return site_.base() + path.substr(1); }
  bool heldSawQuick() const {
    std::lock_guard lock(mutex_);
    return heldSawQuick_;
  }
  std::string quickCookie() const {
    std::lock_guard lock(mutex_);
    return quickCookie_;
  }
  bool clientHangsUpWithin(std::chrono::seconds bound) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, bound, [this] { return hungUp_; });
  }

 private:
  void routes(httplib::Server& server) {
    server.Get("/login", [](const httplib::Request&, httplib::Response& response) {
      response.set_header("Set-Cookie", "session=s3ss10n; Path=/");
      response.set_content("in", "text/plain");
    });
    server.Get("/held", [this](const httplib::Request&, httplib::Response& response) {
      std::unique_lock lock(mutex_);
      heldSawQuick_ = changed_.wait_for(lock, 10s, [this] { return quickAnswered_; });
      response.set_content("held", "text/plain");
    });
    server.Get("/quick", [this](const httplib::Request& request, httplib::Response& response) {
      std::lock_guard lock(mutex_);
      quickCookie_ = request.get_header_value("Cookie");
      quickAnswered_ = true;
      changed_.notify_all();
      response.set_content("quick", "text/plain");
    });
    server.Get("/trickle", [this](const httplib::Request&, httplib::Response& response) {
      const auto start = std::chrono::steady_clock::now();
      response.set_content_provider(
          1'000'000, "text/plain",
          [this, start](std::size_t, std::size_t, httplib::DataSink& sink) {
            if (std::chrono::steady_clock::now() - start > 30s) return false;
            std::this_thread::sleep_for(50ms);
            if (sink.write("x", 1)) return true;
            std::lock_guard lock(mutex_);
            hungUp_ = true;
            changed_.notify_all();
            return false;
          });
    });
  }

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  bool quickAnswered_ = false;
  bool heldSawQuick_ = false;
  bool hungUp_ = false;
  std::string quickCookie_;
  // Declared last: it stops serving before what the routes use goes.
  LocalSite site_{[this](httplib::Server& server, const std::string&) { routes(server); }};
};

TEST(CurlHttpClientLanes, ARequestHeldByItsServerHoldsBackNoLaterOne) {
  LanesServer server;
  VirtualLoop loop;
  CurlHttpClient client(loop);
  std::vector<std::string> answered;
  const auto keep = [&](HttpAnswer answer) { answered.push_back(answer.body); };
  client.send(HttpRequest::get(server.url("/login")), keep);
  loop.runUntilIdle();
  client.send(HttpRequest::get(server.url("/held")), keep);
  client.send(HttpRequest::get(server.url("/quick")), keep);
  loop.runUntilIdle();
  EXPECT_EQ(answered, (std::vector<std::string>{"in", "quick", "held"}));
  EXPECT_TRUE(server.heldSawQuick());
  // Each request on a connection of its own, and one cookie store for all.
  EXPECT_EQ(server.quickCookie(), "session=s3ss10n");
}

TEST(CurlHttpClientLanes, MoreRequestsThanLanesAreAllAnswered) {
  LanesServer server;
  VirtualLoop loop;
  CurlHttpClient::Limits limits;
  limits.lanes = 2;
  CurlHttpClient client(loop, limits);
  int answered = 0;
  for (int i = 0; i < 7; ++i) {
    client.send(HttpRequest::get(server.url("/login")), [&](HttpAnswer answer) {
      EXPECT_EQ(answer.body, "in");
      ++answered;
    });
  }
  loop.runUntilIdle();
  EXPECT_EQ(answered, 7);
}

// A byte every 50 ms passes any low-speed test; only the deadline ends the request.
TEST(CurlHttpClientLanes, ATricklingAnswerIsCutAtTheDeadline) {
  LanesServer server;
  VirtualLoop loop;
  CurlHttpClient::Limits limits;
  limits.stallSeconds = 60;
  limits.totalSeconds = 1;
  CurlHttpClient client(loop, limits);
  HttpAnswer answer;
  client.send(HttpRequest::get(server.url("/trickle")), [&](HttpAnswer reply) { answer = reply; });
  loop.runUntilIdle();
  EXPECT_FALSE(answer.delivered);
  EXPECT_EQ(answer.errorCode, 28) << answer.reason;  // timed out
  EXPECT_NE(answer.reason.find("/trickle failed: Operation timed out after"), std::string::npos)
      << answer.reason;
  EXPECT_TRUE(server.clientHangsUpWithin(5s));
}

}  // namespace
}  // namespace kadrel

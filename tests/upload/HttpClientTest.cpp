// The libcurl client against servers on 127.0.0.1 that the tests start.
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <mutex>
#include <set>
#include <thread>

#include "GatewayRunner.h"
#include "platform/curl/CurlHttpClient.h"
#include "support/ServingThread.h"
#include "support/TestApp.h"
#include "support/VirtualLoop.h"

namespace kadrel {
namespace {

namespace fs = std::filesystem;

// Answers /echo with what it got, and keeps the client ports of the connections it saw.
class EchoServer {
 public:
  EchoServer() {
    server_.Get("/echo", [this](const httplib::Request& request, httplib::Response& response) {
      seen(request);
      std::string text;
      for (const auto& [name, value] : request.params) text += name + "=" + value + "\n";
      response.set_content(text, "text/plain");
    });
    server_.Post("/echo", [this](const httplib::Request& request, httplib::Response& response) {
      seen(request);
      response.status = 201;
      response.set_content(request.get_header_value("Content-Type") + "|" + request.body,
                           "text/plain");
    });
    server_.Get("/big", [](const httplib::Request&, httplib::Response& response) {
      response.set_content(std::string(100, 'x'), "text/plain");
    });
    server_.set_keep_alive_timeout(1);
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::make_unique<ServingThread>([this] { server_.listen_after_bind(); },
                                              [this] { return server_.is_running(); },
                                              [this] { server_.stop(); });
  }
  std::string url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }
  std::set<int> clientPorts() const {
    std::lock_guard lock(mutex_);
    return ports_;
  }
  int requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
  }

 private:
  void seen(const httplib::Request& request) {
    std::lock_guard lock(mutex_);
    ports_.insert(request.remote_port);
    ++requests_;
  }

  httplib::Server server_;
  int port_ = 0;
  std::unique_ptr<ServingThread> thread_;
  mutable std::mutex mutex_;
  std::set<int> ports_;
  int requests_ = 0;
};

// A socket that takes connections and never says a word.
class SilentServer {
 public:
  SilentServer() {
    socket_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(socket_, 4);
    socklen_t length = sizeof address;
    ::getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
  }
  ~SilentServer() { ::close(socket_); }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }

 private:
  int socket_ = -1;
  int port_ = 0;
};

HttpAnswer sendAndWait(VirtualLoop& loop, HttpClient& client, HttpRequest request) {
  HttpAnswer answer;
  bool done = false;
  client.send(std::move(request), [&](HttpAnswer reply) {
    answer = std::move(reply);
    done = true;
  });
  EXPECT_FALSE(done) << "the answer must come later, on the loop";
  loop.runUntilIdle();
  EXPECT_TRUE(done);
  return answer;
}

TEST(CurlHttpClient, GetSendsTheQueryPercentEncoded) {
  EchoServer server;
  VirtualLoop loop;
  CurlHttpClient client(loop);
  const HttpAnswer answer = sendAndWait(
      loop, client, HttpRequest::get(server.url("/echo"), {{"name", "a&b c.flv"}, {"x", "=%#"}}));
  ASSERT_TRUE(answer.delivered) << answer.reason;
  EXPECT_EQ(answer.status, 200);
  EXPECT_EQ(answer.body, "name=a&b c.flv\nx==%#\n");
}

TEST(CurlHttpClient, PostSendsRawBytesWithTheirContentTypeAndReusesOneConnection) {
  EchoServer server;
  VirtualLoop loop;
  CurlHttpClient client(loop);
  const std::string bytes("\x00\x01\xFF<a>&", 7);
  for (int i = 0; i < 3; ++i) {
    const HttpAnswer answer =
        sendAndWait(loop, client, HttpRequest::post(server.url("/echo"), "text/xml", bytes));
    ASSERT_TRUE(answer.delivered) << answer.reason;
    EXPECT_EQ(answer.status, 201);
    EXPECT_EQ(answer.body, "text/xml|" + bytes);
  }
  EXPECT_EQ(server.clientPorts().size(), 1u) << "every request on the one connection";
}

TEST(CurlHttpClient, TransportFailuresComeWithTheirIdAndAReason) {
  VirtualLoop loop;
  CurlHttpClient client(loop);
  int closedPort = 0;
  {
    EchoServer gone;  // a port that was free a moment ago and has nobody listening now
    closedPort = std::stoi(gone.url("").substr(17));
  }
  const HttpAnswer refused = sendAndWait(
      loop, client, HttpRequest::get("http://127.0.0.1:" + std::to_string(closedPort) + "/"));
  EXPECT_FALSE(refused.delivered);
  EXPECT_EQ(refused.errorCode, 7);  // could not connect
  EXPECT_NE(refused.reason.find("failed"), std::string::npos) << refused.reason;

  const HttpAnswer unknownScheme =
      sendAndWait(loop, client, HttpRequest::get("file:///etc/passwd"));
  EXPECT_FALSE(unknownScheme.delivered);
  EXPECT_EQ(unknownScheme.errorCode, 1);  // unsupported protocol
}

TEST(CurlHttpClient, ABodyThatCannotBeMadeEndsTheRequestBeforeItIsSent) {
  EchoServer server;
  VirtualLoop loop;
  CurlHttpClient client(loop);
  const HttpAnswer answer = sendAndWait(
      loop, client, HttpRequest::post(server.url("/echo"), "text/xml", []() -> Result<std::string> {
        return Result<std::string>::failure("The video went away");
      }));
  EXPECT_FALSE(answer.delivered);
  EXPECT_EQ(answer.errorCode, HttpClient::kBodyUnavailable);
  EXPECT_EQ(answer.reason, "The video went away");
  EXPECT_EQ(server.requests(), 0);
}

TEST(CurlHttpClient, AnAnswerOverTheLimitIsNotRead) {
  EchoServer server;
  VirtualLoop loop;
  CurlHttpClient client(loop);
  HttpRequest request = HttpRequest::get(server.url("/big"));
  request.maxResponseBytes = 99;
  const HttpAnswer answer = sendAndWait(loop, client, request);
  EXPECT_FALSE(answer.delivered);
  EXPECT_EQ(answer.errorCode, HttpClient::kResponseTooLarge);
  request.maxResponseBytes = 100;
  EXPECT_EQ(sendAndWait(loop, client, request).body, std::string(100, 'x'));
}

TEST(CurlHttpClient, AServerThatStallsEndsInATimeout) {
  SilentServer silent;
  VirtualLoop loop;
  CurlHttpClient client(loop, CurlHttpClient::Limits{5, 1});
  const HttpAnswer answer = sendAndWait(loop, client, HttpRequest::get(silent.url()));
  EXPECT_FALSE(answer.delivered);
  EXPECT_EQ(answer.errorCode, 28);  // timed out
}

TEST(CurlHttpClient, DestroyedWithARequestUnderWayItNeitherWaitsNorAnswers) {
  SilentServer silent;
  VirtualLoop loop;
  bool answered = false;
  const auto start = std::chrono::steady_clock::now();
  {
    CurlHttpClient client(loop);
    client.send(HttpRequest::get(silent.url()), [&](HttpAnswer) { answered = true; });
    client.send(HttpRequest::get(silent.url()), [&](HttpAnswer) { answered = true; });
  }
  loop.runUntilIdle();
  EXPECT_FALSE(answered);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

TEST(CurlHttpClient, ChecksCertificates) {
  // The gateway serves https with a self-signed certificate that nothing trusts.
  TempDir dir;
  GatewayRunner gateway(dir.path(), 1000, fs::path(KADREL_SOURCE_DIR) / "tests/upload/tls");
  ASSERT_EQ(gateway.base().rfind("https://", 0), 0u);
  VirtualLoop loop;
  CurlHttpClient client(loop);
  const HttpAnswer answer = sendAndWait(loop, client, HttpRequest::get(gateway.base() + "watch"));
  EXPECT_FALSE(answer.delivered);
  EXPECT_EQ(answer.errorCode, 60) << answer.reason;  // the peer's certificate is not trusted
}

}  // namespace
}  // namespace kadrel

#include "status/StatusServer.h"

#include <sodium.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <charconv>

#include "status/StatusPage.h"

namespace kadrel {

namespace {

constexpr std::size_t kTokenBytes = 16;
// The page, its figures and its frame are small and come at once: an idle or slow connection
// is not waited for long, and no connection is kept, so a stop is quick.
constexpr unsigned kReadTimeoutSeconds = 2;
constexpr unsigned kServingThreads = 2;

std::string randomToken() {
  unsigned char bytes[kTokenBytes];
  randombytes_buf(bytes, sizeof bytes);
  char text[kTokenBytes * 2 + 1];
  sodium_bin2hex(text, sizeof text, bytes, sizeof bytes);
  return text;
}

}  // namespace

std::optional<StatusServer::Address> StatusServer::parseAddress(const std::string& text) {
  const auto colon = text.rfind(':');
  if (colon == std::string::npos || colon == 0) return std::nullopt;
  std::string host = text.substr(0, colon);
  if (host.front() == '[') {
    if (host.size() < 3 || host.back() != ']') return std::nullopt;
    host = host.substr(1, host.size() - 2);
  } else if (host.find(':') != std::string::npos) {
    // An IPv6 address goes in brackets.
    return std::nullopt;
  }
  int port = -1;
  const char* begin = text.data() + colon + 1;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(begin, end, port);
  if (begin == end || error != std::errc() || stop != end || port < 0 || port > 65535) {
    return std::nullopt;
  }
  return Address{host, port};
}

bool StatusServer::isLoopback(const std::string& host) {
  in_addr v4{};
  in6_addr v6{};
  if (inet_pton(AF_INET, host.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
  if (inet_pton(AF_INET6, host.c_str(), &v6) == 1) return IN6_IS_ADDR_LOOPBACK(&v6);
  return host == "localhost";
}

StatusServer::StatusServer() = default;

StatusServer::~StatusServer() {
  if (server_) server_->stop();
}

Result<int> StatusServer::start(const Address& address) {
  if (sodium_init() < 0)
    return Result<int>::failure("There is no secure random source for a token");
  token_ = randomToken();
  HttpServer::Options options;
  options.limits = limits();
  options.keepAlive = false;
  // No page of another site may frame or fetch this one, and no address with the token leaves
  // in a Referer.
  options.headers = {
      {"Cache-Control", "no-store"},
      {"X-Content-Type-Options", "nosniff"},
      {"Referrer-Policy", "no-referrer"},
      {"X-Frame-Options", "DENY"},
      {"Content-Security-Policy",
       "default-src 'none'; img-src 'self'; style-src 'unsafe-inline'; frame-ancestors 'none'"},
  };
  options.handler = [this](const std::shared_ptr<ServerExchange>& exchange) {
    exchange->answer(answerTo(*exchange));
    return Reception{};
  };
  server_ = std::make_unique<HttpServer>(std::move(options));
  const Result<int> port = server_->listen(address.host, address.port);
  if (!port) {
    return Result<int>::failure("Cannot listen on " + address.host + ":" +
                                std::to_string(address.port));
  }
  if (Status started = server_->start(); !started) return started;
  address_ = {address.host, *port};
  return *port;
}

HttpServer::Limits StatusServer::limits() {
  HttpServer::Limits limits;
  limits.connections = 512;
  limits.connectionsPerAddress = 32;
  limits.headerSeconds = kReadTimeoutSeconds;
  limits.idleSeconds = kReadTimeoutSeconds;
  limits.threads = kServingThreads;
  return limits;
}

void StatusServer::publish(StatusSnapshot snapshot) {
  const std::lock_guard<std::mutex> lock(mutex_);
  snapshot_ = std::move(snapshot);
}

StatusSnapshot StatusServer::latest() const {
  const std::lock_guard<std::mutex> lock(mutex_);
  return snapshot_;
}

std::string StatusServer::pageUrl() const {
  const std::string host =
      address_.host.find(':') == std::string::npos ? address_.host : "[" + address_.host + "]";
  return "http://" + host + ":" + std::to_string(address_.port) + "/?token=" + token_;
}

bool StatusServer::tokenMatches(const std::string& given) const {
  return given.size() == token_.size() &&
         sodium_memcmp(given.data(), token_.data(), token_.size()) == 0;
}

std::optional<ServerAnswer> StatusServer::refusal(const ServerExchange& request) const {
  if (request.method() != "GET") {
    ServerAnswer refused = ServerAnswer::text(405, "Only GET is answered");
    refused.headers.emplace_back("Allow", "GET");
    return refused;
  }
  if (!request.hasQuery("token")) {
    return ServerAnswer::text(403,
                              "The page needs its token: add ?token= with the token that "
                              "kadrel-cli capture printed");
  }
  if (!tokenMatches(request.queryValue("token"))) {
    return ServerAnswer::text(403, "That is not the token of this capture");
  }
  return std::nullopt;
}

ServerAnswer StatusServer::answerTo(const ServerExchange& request) const {
  if (std::optional<ServerAnswer> refused = refusal(request)) return std::move(*refused);
  ServerAnswer answer;
  if (request.path() == "/") {
    answer.contentType = "text/html; charset=utf-8";
    answer.body = statuspage::html(latest(), token_);
  } else if (request.path() == "/status.json") {
    answer.contentType = "application/json";
    answer.body = statuspage::json(latest());
  } else if (request.path() == "/frame.jpg") {
    const StatusSnapshot snapshot = latest();
    if (!snapshot.frameJpeg) return ServerAnswer::text(404, "No frame yet");
    answer.contentType = "image/jpeg";
    answer.body = *snapshot.frameJpeg;
  } else {
    return ServerAnswer::text(404, "Not found");
  }
  return answer;
}

}  // namespace kadrel

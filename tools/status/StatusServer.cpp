#include "status/StatusServer.h"

#include <httplib.h>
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
constexpr time_t kReadTimeoutSeconds = 2;
constexpr std::size_t kServingThreads = 4;

std::string randomToken() {
  unsigned char bytes[kTokenBytes];
  randombytes_buf(bytes, sizeof bytes);
  char text[kTokenBytes * 2 + 1];
  sodium_bin2hex(text, sizeof text, bytes, sizeof bytes);
  return text;
}

// Another program may not take the same port beside this server (no SO_REUSEPORT), while a
// restart may bind at once after an earlier run.
void reuseAddressOnly(int socket) {
  const int yes = 1;
  setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
}

void answer(httplib::Response& response, int status, const std::string& text) {
  response.status = status;
  response.set_content(text + "\n", "text/plain; charset=utf-8");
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

StatusServer::StatusServer() : server_(std::make_unique<httplib::Server>()) {
  routes();
}

StatusServer::~StatusServer() {
  if (thread_.joinable()) {
    // A stop that comes before the server listens would be lost, and it would serve for ever.
    while (!server_->is_running() && serving_) std::this_thread::yield();
    server_->stop();
    thread_.join();
  }
}

Result<int> StatusServer::start(const Address& address) {
  if (sodium_init() < 0)
    return Result<int>::failure("There is no secure random source for a token");
  token_ = randomToken();
  const int port = address.port == 0
                       ? server_->bind_to_any_port(address.host)
                       : (server_->bind_to_port(address.host, address.port) ? address.port : -1);
  if (port <= 0) {
    return Result<int>::failure("Cannot listen on " + address.host + ":" +
                                std::to_string(address.port));
  }
  address_ = {address.host, port};
  serving_ = true;
  thread_ = std::thread([this] {
    server_->listen_after_bind();
    serving_ = false;
  });
  return port;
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

bool StatusServer::refused(const httplib::Request& request, httplib::Response& response) const {
  if (request.method != "GET") {
    response.set_header("Allow", "GET");
    answer(response, 405, "Only GET is answered");
    return true;
  }
  if (!request.has_param("token")) {
    answer(response, 403,
           "The page needs its token: add ?token= with the token that "
           "kadrel-cli capture printed");
    return true;
  }
  if (!tokenMatches(request.get_param_value("token"))) {
    answer(response, 403, "That is not the token of this capture");
    return true;
  }
  return false;
}

void StatusServer::routes() {
  server_->new_task_queue = [] { return new httplib::ThreadPool(kServingThreads); };
  server_->set_socket_options(reuseAddressOnly);
  server_->set_keep_alive_max_count(1);
  server_->set_read_timeout(kReadTimeoutSeconds);
  // No page of another site may frame or fetch this one, and no address with the token leaves
  // in a Referer.
  server_->set_default_headers({
      {"Cache-Control", "no-store"},
      {"X-Content-Type-Options", "nosniff"},
      {"Referrer-Policy", "no-referrer"},
      {"X-Frame-Options", "DENY"},
      {"Content-Security-Policy",
       "default-src 'none'; img-src 'self'; style-src 'unsafe-inline'; frame-ancestors 'none'"},
  });
  server_->set_pre_routing_handler(
      [this](const httplib::Request& request, httplib::Response& response) {
        return refused(request, response) ? httplib::Server::HandlerResponse::Handled
                                          : httplib::Server::HandlerResponse::Unhandled;
      });
  server_->Get("/", [this](const httplib::Request&, httplib::Response& response) {
    response.set_content(statuspage::html(latest(), token_), "text/html; charset=utf-8");
  });
  server_->Get("/status.json", [this](const httplib::Request&, httplib::Response& response) {
    response.set_content(statuspage::json(latest()), "application/json");
  });
  server_->Get("/frame.jpg", [this](const httplib::Request&, httplib::Response& response) {
    const StatusSnapshot snapshot = latest();
    if (!snapshot.frameJpeg) {
      answer(response, 404, "No frame yet");
      return;
    }
    response.set_content(*snapshot.frameJpeg, "image/jpeg");
  });
  server_->set_error_handler([](const httplib::Request&, httplib::Response& response) {
    if (response.body.empty() && response.status == 404) answer(response, 404, "Not found");
  });
}

}  // namespace kadrel

#include "server/HttpServer.h"

#include <arpa/inet.h>
#include <microhttpd.h>
#include <netdb.h>
#include <netinet/in.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>

namespace kadrel {

namespace {

using Clock = std::chrono::steady_clock;

// The most of a refused request's body that is read to give its answer.
constexpr std::uint64_t kMostDropped = 4ull << 20;

// The newer versions only: a server's answers are never weaker than TLS 1.2.
constexpr const char* kTlsPriorities = "NORMAL:-VERS-ALL:+VERS-TLS1.3:+VERS-TLS1.2";

std::string addressText(const sockaddr* address) {
  char text[INET6_ADDRSTRLEN] = "";
  if (address->sa_family == AF_INET) {
    inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(address)->sin_addr, text, sizeof text);
  } else if (address->sa_family == AF_INET6) {
    inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr, text,
              sizeof text);
  }
  return text;
}

std::string hostAndPort(const std::string& host, int port) {
  const bool v6 = host.find(':') != std::string::npos;
  return (v6 ? "[" + host + "]" : host) + ":" + std::to_string(port);
}

Result<std::string> fileText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return Result<std::string>::failure("cannot be read");
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

MHD_Result collect(void* pairs, MHD_ValueKind, const char* key, size_t keySize, const char* value,
                   size_t valueSize) {
  static_cast<ServerExchange::Pairs*>(pairs)->emplace_back(
      std::string(key, keySize), value ? std::string(value, valueSize) : std::string());
  return MHD_YES;
}

ServerExchange::Pairs valuesOf(MHD_Connection* connection, MHD_ValueKind kind) {
  ServerExchange::Pairs pairs;
  MHD_get_connection_values_n(connection, kind, collect, &pairs);
  return pairs;
}

std::size_t headerBytes(const ServerExchange::Pairs& headers) {
  std::size_t bytes = 0;
  for (const auto& [name, value] : headers) bytes += name.size() + value.size() + 4;
  return bytes;
}

}  // namespace

// When the headers of each connection's next request are due; a connection whose headers do
// not arrive in time is shut down, however slowly it keeps sending.
class HttpServer::Deadlines {
 public:
  explicit Deadlines(unsigned headerSeconds) : allowed_(std::chrono::seconds(headerSeconds)) {
    thread_ = std::thread([this] { watch(); });
  }
  ~Deadlines() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
  }

  void opened(void* connection, int socket) {
    std::lock_guard lock(mutex_);
    connections_[connection] = {socket, Clock::now() + allowed_, true};
  }
  void headersIn(void* connection) {
    std::lock_guard lock(mutex_);
    if (const auto it = connections_.find(connection); it != connections_.end()) {
      it->second.waiting = false;
    }
  }
  void answered(void* connection, unsigned idleSeconds) {
    std::lock_guard lock(mutex_);
    if (const auto it = connections_.find(connection); it != connections_.end()) {
      it->second.waiting = true;
      it->second.due = Clock::now() + allowed_ + std::chrono::seconds(idleSeconds);
    }
  }
  // Before the socket is closed, so that a late shutdown never hits a reused descriptor.
  void closed(void* connection) {
    std::lock_guard lock(mutex_);
    connections_.erase(connection);
  }

 private:
  struct Connection {
    int socket;
    Clock::time_point due;
    bool waiting;
  };

  void watch() {
    std::unique_lock lock(mutex_);
    while (!stopping_) {
      wake_.wait_for(lock, std::chrono::milliseconds(250));
      const auto now = Clock::now();
      for (auto& [key, connection] : connections_) {
        if (connection.waiting && connection.due < now) {
          shutdown(connection.socket, SHUT_RDWR);
          connection.waiting = false;
        }
      }
    }
  }

  const Clock::duration allowed_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::map<void*, Connection> connections_;
  bool stopping_ = false;
  std::thread thread_;
};

// One request on a connection of the library's.
class HttpServer::Exchange : public ServerExchange {
 public:
  using ServerExchange::ServerExchange;
  ~Exchange() override {
    if (queued) return;
    const ServerAnswer unsent = takeAnswer();
    if (unsent.file >= 0) close(unsent.file);
  }

  MHD_Connection* connection = nullptr;
  const HttpServer::Options* options = nullptr;
  Reception reception;
  bool completing = false;
  bool suspended = false;
  bool queued = false;
  // Refused before its body was in: the rest of the body, if small, is read and dropped so that
  // the client gets the answer; the connection then closes.
  bool discarding = false;
  std::uint64_t dropBudget = 0;

  // On a server thread: queues the answer if there is one, else waits for it when the body is
  // complete. False when the connection must close.
  bool settle(bool bodyComplete) {
    std::lock_guard lock(mutex_);
    if (queued) return true;
    if (answered()) return queue(!bodyComplete || discarding);
    if (bodyComplete) {
      suspended = true;
      MHD_suspend_connection(connection);
    }
    return true;
  }
  void forget() {
    std::lock_guard lock(mutex_);
    connection = nullptr;
  }

 private:
  void deliver() override {
    if (suspended && connection) {
      suspended = false;
      MHD_resume_connection(connection);
    }
  }

  bool queue(bool close) {
    ServerAnswer answer = takeAnswer();
    MHD_Response* response =
        answer.file >= 0 ? MHD_create_response_from_fd_at_offset64(answer.fileLength, answer.file,
                                                                   answer.fileOffset)
                         : MHD_create_response_from_buffer(answer.body.size(), answer.body.data(),
                                                           MHD_RESPMEM_MUST_COPY);
    if (!response) return false;
    for (const auto& [name, value] : options->headers) {
      MHD_add_response_header(response, name.c_str(), value.c_str());
    }
    for (const auto& [name, value] : answer.headers) {
      MHD_add_response_header(response, name.c_str(), value.c_str());
    }
    MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE, answer.contentType.c_str());
    if (!options->keepAlive || close) {
      MHD_add_response_header(response, MHD_HTTP_HEADER_CONNECTION, "close");
    }
    const MHD_Result result =
        MHD_queue_response(connection, static_cast<unsigned>(answer.status), response);
    MHD_destroy_response(response);
    queued = result == MHD_YES;
    return queued;
  }
};

struct HttpServer::Callbacks {
  static MHD_Result request(void* server, MHD_Connection* connection, const char* url,
                            const char* method, const char*, const char* upload, size_t* uploadSize,
                            void** context) {
    auto& self = *static_cast<HttpServer*>(server);
    auto* held = static_cast<std::shared_ptr<Exchange>*>(*context);
    if (!held) {
      held = new std::shared_ptr<Exchange>(begin(self, connection, url, method));
      *context = held;
      Exchange& exchange = **held;
      if (exchange.status() != 0 && smallBodyFollows(exchange)) {
        exchange.discarding = true;
        exchange.dropBudget = kMostDropped;
        return MHD_YES;
      }
      return exchange.settle(false) ? MHD_YES : MHD_NO;
    }
    Exchange& exchange = **held;
    if (*uploadSize > 0) {
      const std::string_view bytes(upload, *uploadSize);
      *uploadSize = 0;
      if (exchange.discarding) {
        // Too much to drop: the connection closes without its answer.
        if (bytes.size() > exchange.dropBudget) return MHD_NO;
        exchange.dropBudget -= bytes.size();
        return MHD_YES;
      }
      if (exchange.reception.body) exchange.reception.body(bytes);
      if (exchange.status() != 0) {
        // The library answers only once the body is in.
        exchange.discarding = true;
        exchange.dropBudget = kMostDropped;
      }
      return MHD_YES;
    }
    if (!exchange.completing) {
      exchange.completing = true;
      if (exchange.status() == 0) {
        if (exchange.reception.complete) {
          exchange.reception.complete();
        } else {
          exchange.answer(ServerAnswer::text(200, ""));
        }
      }
    }
    return exchange.settle(true) ? MHD_YES : MHD_NO;
  }

  // A client that waits for "100 Continue" sends nothing more; others send their body at once.
  static bool smallBodyFollows(const Exchange& exchange) {
    const std::string length = exchange.header(MHD_HTTP_HEADER_CONTENT_LENGTH);
    if (length.empty() || strcasecmp(exchange.header("Expect").c_str(), "100-continue") == 0) {
      return false;
    }
    char* end = nullptr;
    const unsigned long long declared = std::strtoull(length.c_str(), &end, 10);
    return *end == '\0' && declared > 0 && declared <= kMostDropped;
  }

  static std::shared_ptr<Exchange> begin(HttpServer& self, MHD_Connection* connection,
                                         const char* url, const char* method) {
    const MHD_ConnectionInfo* peer =
        MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
    ServerExchange::Pairs headers = valuesOf(connection, MHD_HEADER_KIND);
    const Limits& limits = self.options_.limits;
    const bool fits = headers.size() <= limits.headerLines &&
                      headerBytes(headers) + std::strlen(url) <= limits.headerBytes;
    auto exchange = std::make_shared<Exchange>(
        method, url, peer ? addressText(peer->client_addr) : std::string(),
        valuesOf(connection, MHD_GET_ARGUMENT_KIND), std::move(headers));
    exchange->connection = connection;
    exchange->options = &self.options_;
    if (const MHD_ConnectionInfo* socket =
            MHD_get_connection_info(connection, MHD_CONNECTION_INFO_SOCKET_CONTEXT)) {
      self.deadlines_->headersIn(socket->socket_context);
    }
    if (!fits) {
      const std::string limit = "The request's headers are over " +
                                std::to_string(limits.headerBytes) + " bytes or " +
                                std::to_string(limits.headerLines) + " lines";
      exchange->answer(ServerAnswer::text(431, limit));
    } else {
      exchange->reception = self.options_.handler(exchange);
    }
    return exchange;
  }

  static void completed(void* server, MHD_Connection* connection, void** context,
                        MHD_RequestTerminationCode) {
    auto& self = *static_cast<HttpServer*>(server);
    auto* held = static_cast<std::shared_ptr<Exchange>*>(*context);
    if (!held) return;
    (*held)->forget();
    // The reception's functions may hold the exchange.
    (*held)->reception = {};
    if ((*held)->status() != 0 && self.options_.answered) self.options_.answered(**held);
    delete held;
    *context = nullptr;
    if (const MHD_ConnectionInfo* socket =
            MHD_get_connection_info(connection, MHD_CONNECTION_INFO_SOCKET_CONTEXT)) {
      self.deadlines_->answered(socket->socket_context, self.options_.limits.idleSeconds);
    }
  }

  static void connection(void* server, MHD_Connection* connection, void** socketContext,
                         MHD_ConnectionNotificationCode code) {
    auto& self = *static_cast<HttpServer*>(server);
    if (code == MHD_CONNECTION_NOTIFY_STARTED) {
      const MHD_ConnectionInfo* socket =
          MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD);
      // The connection's address is unique while it lives: it names the connection.
      *socketContext = connection;
      if (socket) self.deadlines_->opened(connection, socket->connect_fd);
    } else {
      self.deadlines_->closed(*socketContext);
    }
  }

  static void log(void* server, const char* format, va_list arguments) {
    auto& self = *static_cast<HttpServer*>(server);
    if (!self.options_.log) return;
    char line[512];
    std::vsnprintf(line, sizeof line, format, arguments);
    std::string text(line);
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    self.options_.log(text);
  }
};

ServerAnswer ServerAnswer::text(int status, const std::string& message) {
  ServerAnswer answer;
  answer.status = status;
  answer.body = message.empty() ? std::string() : message + "\n";
  return answer;
}

HttpServer::HttpServer(Options options) : options_(std::move(options)) {}

HttpServer::~HttpServer() {
  stop();
  if (listening_ >= 0) close(listening_);
}

Result<int> HttpServer::listen(const std::string& host, int port) {
  const std::string where = hostAndPort(host, port);
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
  addrinfo* found = nullptr;
  if (getaddrinfo(host.empty() ? nullptr : host.c_str(), std::to_string(port).c_str(), &hints,
                  &found) != 0 ||
      !found) {
    return Result<int>::failure("Cannot listen on " + where + ": no such address");
  }
  const int socket = ::socket(found->ai_family, found->ai_socktype | SOCK_CLOEXEC, 0);
  // A restart binds at once after an earlier run; no SO_REUSEPORT, so no other server can take
  // the same port beside this one.
  const int yes = 1;
  if (socket >= 0) setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  const bool bound = socket >= 0 && bind(socket, found->ai_addr, found->ai_addrlen) == 0 &&
                     ::listen(socket, 1024) == 0;
  const int error = errno;
  freeaddrinfo(found);
  if (!bound) {
    if (socket >= 0) close(socket);
    if (error == EADDRINUSE) return Result<int>::failure("Address " + where + " is already in use");
    return Result<int>::failure("Cannot listen on " + where + ": " + std::strerror(error));
  }
  sockaddr_storage taken{};
  socklen_t size = sizeof taken;
  getsockname(socket, reinterpret_cast<sockaddr*>(&taken), &size);
  listening_ = socket;
  return ntohs(taken.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6*>(&taken)->sin6_port
                                           : reinterpret_cast<sockaddr_in*>(&taken)->sin_port);
}

Status HttpServer::start() {
  if (listening_ < 0) return Status::failure("The server has no address to listen on");
  unsigned flags = MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_EPOLL | MHD_ALLOW_SUSPEND_RESUME |
                   MHD_USE_ERROR_LOG;
  const bool https = !options_.certificate.empty() && !options_.key.empty();
  if (https) {
    Result<std::string> certificate = fileText(options_.certificate);
    Result<std::string> key = fileText(options_.key);
    if (!certificate || !key) {
      return Status::failure("The certificate " + options_.certificate.string() + " or the key " +
                             options_.key.string() + " cannot be read");
    }
    certificate_ = std::move(*certificate);
    key_ = std::move(*key);
    flags |= MHD_USE_TLS;
  }
  const Limits& limits = options_.limits;
  deadlines_ = std::make_unique<Deadlines>(limits.headerSeconds);
  MHD_OptionItem tls[] = {
      {MHD_OPTION_HTTPS_MEM_CERT, 0, certificate_.data()},
      {MHD_OPTION_HTTPS_MEM_KEY, 0, key_.data()},
      {MHD_OPTION_HTTPS_PRIORITIES, 0, const_cast<char*>(kTlsPriorities)},
      {MHD_OPTION_END, 0, nullptr},
  };
  if (!https) tls[0] = {MHD_OPTION_END, 0, nullptr};
  daemon_ = MHD_start_daemon(
      flags, 0, nullptr, nullptr, &Callbacks::request, this, MHD_OPTION_EXTERNAL_LOGGER,
      &Callbacks::log, this, MHD_OPTION_LISTEN_SOCKET, listening_, MHD_OPTION_CONNECTION_LIMIT,
      limits.connections, MHD_OPTION_PER_IP_CONNECTION_LIMIT, limits.connectionsPerAddress,
      MHD_OPTION_CONNECTION_MEMORY_LIMIT, limits.connectionMemory, MHD_OPTION_CONNECTION_TIMEOUT,
      limits.idleSeconds, MHD_OPTION_THREAD_POOL_SIZE, limits.threads, MHD_OPTION_NOTIFY_COMPLETED,
      &Callbacks::completed, this, MHD_OPTION_NOTIFY_CONNECTION, &Callbacks::connection, this,
      MHD_OPTION_ARRAY, tls, MHD_OPTION_END);
  if (!daemon_) {
    deadlines_.reset();
    return Status::failure(https ? "The certificate " + options_.certificate.string() +
                                       " or the key " + options_.key.string() + " cannot be used"
                                 : "The server could not start");
  }
  // The library closes the listening socket when it stops.
  listening_ = -1;
  return {};
}

void HttpServer::stop() {
  std::lock_guard lock(stopping_);
  if (daemon_) {
    MHD_stop_daemon(daemon_);
    daemon_ = nullptr;
  }
  deadlines_.reset();
}

}  // namespace kadrel

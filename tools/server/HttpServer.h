#pragma once

#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "format/Result.h"
#include "format/Status.h"
#include "server/ServerExchange.h"

struct MHD_Daemon;

namespace kadrel {

// An event-driven HTTP/1.1 server (https when given a certificate; TLS 1.2 and later) on a few
// threads of its own, each serving many connections, with every input bounded: connections in
// all and per address, the bytes and lines of a request's headers, the memory and time a
// connection may take. Handlers run on the server's threads and must be quick; slow work goes
// to workers that answer the exchange when done.
class HttpServer {
 public:
  struct Limits {
    unsigned connections = 4096;
    unsigned connectionsPerAddress = 64;
    std::size_t headerBytes = 16 * 1024;
    unsigned headerLines = 100;
    // What one connection may take for its headers and buffers.
    std::size_t connectionMemory = 32 * 1024;
    // From the connection (or its previous answer) to the end of the next request's headers.
    unsigned headerSeconds = 10;
    // The longest wait for each read of a body, and for a next request.
    unsigned idleSeconds = 10;
    unsigned threads = 4;
  };
  using Handler = std::function<Reception(const std::shared_ptr<ServerExchange>&)>;

  struct Options {
    Limits limits;
    // Both set: https.
    std::filesystem::path certificate;
    std::filesystem::path key;
    // Added to every answer.
    ServerExchange::Pairs headers;
    // Whether a connection may carry more than one request.
    bool keepAlive = true;
    // Called once a request's headers are in (and fit the limits): answer at once or receive.
    Handler handler;
    // After each answered request.
    std::function<void(const ServerExchange&)> answered;
    // Connections and requests that the server refused before a handler saw them.
    std::function<void(const std::string&)> log;
  };

  explicit HttpServer(Options options);
  // Stops serving.
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  // Takes the address (port 0: a free one) without sharing it with any other socket, and
  // answers the port.
  Result<int> listen(const std::string& host, int port);
  // Serves on the server's threads until stop().
  Status start();
  // Any thread: closes the listening socket and every connection. Answers that come later are
  // dropped.
  void stop();

 private:
  class Exchange;
  class Deadlines;
  struct Callbacks;

  Options options_;
  int listening_ = -1;
  std::string certificate_;
  std::string key_;
  std::mutex stopping_;
  MHD_Daemon* daemon_ = nullptr;
  std::unique_ptr<Deadlines> deadlines_;
};

}  // namespace kadrel

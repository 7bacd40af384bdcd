#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "format/Result.h"
#include "server/HttpServer.h"
#include "status/StatusSnapshot.h"

namespace kadrel {

// The status page of a capture over HTTP, on threads of its own: the page at "/", the figures
// at "/status.json" and the latest frame at "/frame.jpg", each from the latest snapshot in
// memory; nothing is read from storage. Every request needs the server's token as ?token=,
// whatever the address; only GET is answered. Nothing is logged.
class StatusServer {
 public:
  // A host and a port, as in "127.0.0.1:8080" or "[::1]:0".
  struct Address {
    std::string host;
    int port = 0;
  };
  // The address in text; nothing when it is not one.
  static std::optional<Address> parseAddress(const std::string& text);
  static bool isLoopback(const std::string& host);

  StatusServer();
  // Stops serving and waits for the requests under way.
  ~StatusServer();
  StatusServer(const StatusServer&) = delete;
  StatusServer& operator=(const StatusServer&) = delete;

  // Makes the token (128 random bits), listens on the address (port 0 takes a free one) and
  // serves on the server's thread. Answers the port. Once only.
  Result<int> start(const Address& address);
  // Any thread; returns at once. Requests after it see this snapshot.
  void publish(StatusSnapshot snapshot);

  const std::string& token() const { return token_; }
  // The page's address with its token.
  std::string pageUrl() const;

 private:
  static HttpServer::Limits limits();
  ServerAnswer answerTo(const ServerExchange& request) const;
  // The answer to a request that is not a GET with the token.
  std::optional<ServerAnswer> refusal(const ServerExchange& request) const;
  bool tokenMatches(const std::string& given) const;
  StatusSnapshot latest() const;

  std::string token_;
  Address address_;
  mutable std::mutex mutex_;
  StatusSnapshot snapshot_;
  std::unique_ptr<HttpServer> server_;
};

}  // namespace kadrel

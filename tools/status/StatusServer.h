#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "platform/Result.h"
#include "status/StatusSnapshot.h"

namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

namespace kadrel {

// The status page of a capture over HTTP, on a thread of its own: the page at "/", the figures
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
  void routes();
  // Answers the requests that are not a GET with the token; false for the others.
  bool refused(const httplib::Request& request, httplib::Response& response) const;
  bool tokenMatches(const std::string& given) const;
  StatusSnapshot latest() const;

  std::string token_;
  Address address_;
  std::unique_ptr<httplib::Server> server_;
  mutable std::mutex mutex_;
  StatusSnapshot snapshot_;
  std::atomic<bool> serving_ = false;
  std::thread thread_;
};

}  // namespace kadrel

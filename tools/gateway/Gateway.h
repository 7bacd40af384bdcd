#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "GatewayAccounts.h"
#include "GatewayStaging.h"
#include "platform/AmfValue.h"
#include "platform/Result.h"

namespace httplib {
class Server;
struct Request;
struct Response;
class ContentReader;
}  // namespace httplib

namespace kadrel {

// The reference upload gateway: the remoting operations YouTube.checkLogin and
// YouTube.sendYouTube at upload/gateway.php, the pieces of a video at upload/sendVideo.php, and
// the published videos at watch?v=ID and videos/ID.EXT. Everything lives under one data folder:
// "accounts", "staging/" and "videos/".
class Gateway {
 public:
  struct Options {
    std::filesystem::path dataFolder;
    std::uint64_t maxUploadBytes = 2ull << 30;
    // Both set: https.
    std::filesystem::path certificate;
    std::filesystem::path key;
    // How long a connection may wait idle for its next request (pieces follow at once).
    int keepAliveSeconds = 5;
    // One line per request; none when empty.
    std::function<void(const std::string&)> log;
  };

  explicit Gateway(Options options);
  ~Gateway();
  Gateway(const Gateway&) = delete;
  Gateway& operator=(const Gateway&) = delete;

  // Takes the address; port 0 takes a free one. Answers the port.
  Result<int> bind(const std::string& host, int port);
  // Serves until stop(); call from one thread after bind().
  void serve();
  // Any thread: stops taking requests at once; serve() returns once the open connections have
  // ended or stayed idle for the keep-alive time.
  void stop();

  GatewayAccounts& accounts() { return accounts_; }

 private:
  void routes();
  void receivePieces(const httplib::Request& request, httplib::Response& response,
                     const httplib::ContentReader& content);
  void remoting(const httplib::Request& request, httplib::Response& response,
                const httplib::ContentReader& content);
  // The answer of one call, and whether it is a result (else a status).
  std::pair<AmfValue, bool> operation(const std::string& target, const AmfValue& arguments);
  AmfValue publish(const std::vector<std::string>& arguments, bool& published);
  void watchPage(const httplib::Request& request, httplib::Response& response);
  void video(const httplib::Request& request, httplib::Response& response);
  void logLine(const httplib::Request& request, const httplib::Response& response);

  Options options_;
  GatewayAccounts accounts_;
  GatewayStaging staging_;
  std::unique_ptr<httplib::Server> server_;
  std::atomic<bool> serving_ = false;
  std::atomic<bool> stopRequested_ = false;
};

}  // namespace kadrel

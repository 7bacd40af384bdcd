#pragma once

#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Gateway.h"

namespace kadrel {

// The reference gateway on 127.0.0.1 with a free port, on a thread of its own, with one account
// ("alice", "s3cret") and every request's log line kept for the test to read. Idle connections
// are closed after a second, so that the end of a test does not wait long for them.
class GatewayRunner {
 public:
  static constexpr const char* kUser = "alice";
  static constexpr const char* kPassword = "s3cret";

  // tlsFolder, when given, holds cert.pem and key.pem: the gateway serves https. The uploader's
  // own tests send pieces without a login first, so by default an upload needs none.
  explicit GatewayRunner(std::filesystem::path dataFolder,
                         std::uint64_t maxUploadBytes = 2ull << 30,
                         const std::filesystem::path& tlsFolder = {},
                         bool stagingNeedsLogin = false);
  // Any options; the data folder and the log are the runner's.
  GatewayRunner(std::filesystem::path dataFolder, Gateway::Options options);
  ~GatewayRunner();

  // "http://127.0.0.1:PORT/" (or https): the upload server.
  const std::string& base() const { return base_; }
  int port() const { return port_; }
  Gateway& gateway() { return *gateway_; }
  const std::filesystem::path& data() const { return data_; }
  // Stops the server at once; requests after it fail in transport.
  void stop();
  // Stops the server and waits until every request it took has been answered and logged.
  void drain();
  // The log lines so far, and those of sendVideo.php alone.
  std::vector<std::string> log() const;
  std::vector<std::string> pieceRequests() const;

 private:
  std::filesystem::path data_;
  mutable std::mutex mutex_;
  std::vector<std::string> log_;
  std::unique_ptr<Gateway> gateway_;
  int port_ = 0;
  std::string base_;
  std::thread thread_;
};

}  // namespace kadrel

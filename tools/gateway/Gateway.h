#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "GatewayAccounts.h"
#include "GatewayRecords.h"
#include "GatewaySessions.h"
#include "GatewayStaging.h"
#include "GatewayTimer.h"
#include "PasswordChecks.h"
#include "PlayableCopy.h"
#include "format/AmfValue.h"
#include "format/Result.h"
#include "platform/WorkerPool.h"
#include "server/HttpServer.h"

namespace kadrel {

// The reference upload gateway: the remoting operations YouTube.checkLogin and
// YouTube.sendYouTube at upload/gateway.php, the pieces of a video at upload/sendVideo.php, and
// the published videos at watch?v=ID and videos/ID.EXT, with the copies that browsers play at
// playable/ID.mp4 and their posters at playable/ID.png. By default everything lives under one
// data folder: the records ("gateway.sqlite"), "staging/", "videos/" and "playable/"; many nodes
// share a PostgreSQL database for the records and an S3 object store for the video bytes, and
// keep only the playable copies and a cache of videos in their own folders. An accepted login
// opens a session (a cookie) that uploads begin from and that carries the login to the
// publishing call.
class Gateway {
 public:
  struct Options {
    std::filesystem::path dataFolder;
    // The records: empty for the SQLite file in dataFolder, or "postgresql://…".
    std::string database;
    // The video bytes: empty for dataFolder, or "s3://BUCKET[/PREFIX]?endpoint=…" with the
    // keys in the environment (then dataFolder holds this node's copies of videos alone).
    std::string store;
    std::uint64_t maxUploadBytes = 2ull << 30;
    // Both set: https.
    std::filesystem::path certificate;
    std::filesystem::path key;
    // How long a connection may wait idle for its next request (pieces follow at once).
    int keepAliveSeconds = 5;
    // One line per request; none when empty.
    std::function<void(const std::string&)> log;
    // Whether an upload begins only from a session that logged in.
    bool stagingNeedsLogin = true;
    // The staging caps; uploadBytes is maxUploadBytes.
    GatewayStaging::Limits staging = {};
    HttpServer::Limits connections = {};
  };

  // Opens the records (creating or migrating their schema) and the video store, and makes the
  // gateway.
  [[nodiscard]] static Result<std::unique_ptr<Gateway>> open(Options options);
  ~Gateway();
  Gateway(const Gateway&) = delete;
  Gateway& operator=(const Gateway&) = delete;

  // Takes the address; port 0 takes a free one. Answers the port.
  Result<int> bind(const std::string& host, int port);
  // Serves until stop(); call from one thread after bind().
  void serve();
  // Any thread: stops taking requests and closes the connections; serve() returns.
  void stop();

  GatewayRecords& records() { return *records_; }
  GatewayAccounts& accounts() { return accounts_; }
  GatewayStaging& staging() { return staging_; }
  LoginThrottle& throttle() { return passwords_.throttle(); }

 private:
  struct Calls;
  Gateway(Options options, std::unique_ptr<GatewayRecords> records,
          std::unique_ptr<VideoStore> store);
  // Runs work at once, or on a worker when the store waits on the network.
  void whereTheStoreAllows(std::function<void()> work);
  Reception route(const std::shared_ptr<ServerExchange>& exchange);
  Reception receivePieces(const std::shared_ptr<ServerExchange>& exchange);
  Reception remoting(const std::shared_ptr<ServerExchange>& exchange);
  void answerCalls(const std::shared_ptr<Calls>& calls);
  // Answers the next calls of a request; false when one waits for a password check.
  bool nextCall(const std::shared_ptr<Calls>& calls);
  AmfValue publish(const std::vector<std::string>& arguments, bool& published);
  ServerAnswer watchPage(const ServerExchange& request);
  ServerAnswer videoAnswer(const ServerExchange& request, const std::string& fileName);
  // The file whole or the range asked for; a 404 when it is not there.
  ServerAnswer fileAnswer(const ServerExchange& request, const std::filesystem::path& file,
                          const std::string& contentType) const;
  void logLine(const ServerExchange& request) const;
  // The session cookie of a live session, else empty.
  std::string sessionOf(const ServerExchange& request) const;
  void sweepStaging();

  Options options_;
  std::unique_ptr<GatewayRecords> records_;
  GatewayAccounts accounts_;
  GatewaySessions sessions_;
  std::unique_ptr<VideoStore> store_;
  GatewayStaging staging_;
  GatewayTimer timer_;
  PasswordChecks passwords_;
  PlayableCopy copies_;
  std::atomic<bool> stopRequested_ = false;
  std::mutex serving_;
  std::condition_variable stopped_;
  std::unique_ptr<HttpServer> server_;
  // Last: their queued work ends before what it uses. Threads start when work first comes.
  WorkerPool storeWaits_;
  WorkerPool closings_;
};

}  // namespace kadrel

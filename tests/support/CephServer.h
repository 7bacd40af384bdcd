#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "format/Result.h"
#include "platform/ObjectStore.h"

namespace kadrel {

// The throwaway S3 store of a test program (support/ceph-server.sh): a Ceph monitor, OSD and
// RADOS gateway on 127.0.0.1 with one user and one bucket, started by the first test that asks
// for it and stopped when the program ends (or, should it crash, by the script's watcher).
class CephServer {
 public:
  // The program's store, started at the first call (a few seconds); a failure carries the
  // daemons' logs.
  static Result<CephServer*> shared();

  // An address in the store's bucket under prefix (which may be empty).
  ObjectStoreAddress address(const std::string& prefix) const;
  // "s3://BUCKET/PREFIX?endpoint=...", as a user types it.
  std::string addressText(const std::string& prefix) const;
  const ObjectStoreCredentials& credentials() const { return credentials_; }
  const std::string& endpoint() const { return endpoint_; }

  // The store's list of the multipart uploads begun and neither completed nor aborted under
  // keyPrefix (the XML as it answers), asked by the curl program: a client apart from ours.
  [[nodiscard]] Result<std::string> unfinishedUploads(const std::string& keyPrefix) const;

  // The gateway alone goes away (killed, as a store whose power or network is cut) and comes
  // back on the same port; the data stays.
  [[nodiscard]] Status stopGateway();
  [[nodiscard]] Status startGateway();

  ~CephServer();
  CephServer(const CephServer&) = delete;
  CephServer& operator=(const CephServer&) = delete;

 private:
  explicit CephServer(std::filesystem::path folder) : folder_(std::move(folder)) {}
  Status start();
  // Runs the script with command; its output, or a failure holding it.
  Result<std::string> run(const std::string& command, const std::string& extra = {}) const;

  std::filesystem::path folder_;
  std::string endpoint_;
  std::string bucket_;
  ObjectStoreCredentials credentials_;
};

// Bytes [offset, offset+length) of an object (length 0: to the end), or the read's failure.
Result<std::string> readObject(ObjectStore& store, std::string_view key, std::uint64_t offset = 0,
                               std::uint64_t length = 0);

}  // namespace kadrel

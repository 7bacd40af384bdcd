#pragma once

#include <cstddef>
#include <memory>

#include "platform/ObjectStore.h"

namespace kadrel {

// ObjectStore on libcurl, which signs each request (AWS Signature V4); the payload's SHA-256 is
// sent and signed with it, so the store checks every body. Each call runs on the calling thread
// with an easy handle taken from a pool, which keeps connections open between calls.
class CurlObjectStore final : public ObjectStore {
 public:
  struct Limits {
    // A store that does not accept the connection within this time fails the call,
    long connectTimeoutSeconds = 15;
    // and so does a transfer during which not one byte moves for this long.
    long stallSeconds = 60;
    // Keys asked for per page of a listing (the store may send fewer).
    std::size_t keysPerPage = 1000;
  };

  CurlObjectStore(ObjectStoreAddress address, ObjectStoreCredentials credentials)
      : CurlObjectStore(std::move(address), std::move(credentials), Limits{}) {}
  CurlObjectStore(ObjectStoreAddress address, ObjectStoreCredentials credentials, Limits limits);
  ~CurlObjectStore() override;
  CurlObjectStore(const CurlObjectStore&) = delete;
  CurlObjectStore& operator=(const CurlObjectStore&) = delete;

  Status put(std::string_view key, std::string_view bytes) override;
  Status putFile(std::string_view key, const std::filesystem::path& file) override;
  Result<std::unique_ptr<ObjectWriter>> create(std::string_view key) override;
  Status read(std::string_view key, std::uint64_t offset, std::uint64_t length,
              std::function<bool(std::string_view)> sink) override;
  Result<std::optional<ObjectInfo>> head(std::string_view key) override;
  Result<std::vector<ObjectInfo>> list(std::string_view keyPrefix) override;
  Status remove(std::string_view key) override;

  // Bytes per part of a multipart upload (the last part may be smaller).
  static constexpr std::size_t kPartBytes = 8u << 20;

  class Client;

 private:
  std::unique_ptr<Client> client_;
};

}  // namespace kadrel

#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "format/Result.h"

namespace kadrel {

// Where objects live: a bucket of an S3-compatible store, and a folder of it, written as
// s3://BUCKET[/PREFIX]?endpoint=http://127.0.0.1:PORT[&region=R]. Objects are addressed
// path-style, ENDPOINT/BUCKET/PREFIX/KEY.
struct ObjectStoreAddress {
  // scheme://host[:port] with no path, query or credentials.
  std::string endpoint;
  std::string bucket;
  // Without a slash at either end; empty for the bucket's root.
  std::string prefix;
  std::string region = "us-east-1";

  // Any thread. A failure names the part that is wrong.
  static Result<ObjectStoreAddress> parse(std::string_view text);
  // s3://BUCKET[/PREFIX], for messages: the endpoint and region are left out.
  std::string display() const;
};

// The keys of the store. They come from the environment or a file only, never from a command
// line, where other users of the machine would see them; no message shows the secret.
struct ObjectStoreCredentials {
  std::string accessKey, secretKey;

  // AWS_ACCESS_KEY_ID and AWS_SECRET_ACCESS_KEY when both are set, else the [default] profile
  // of the file that AWS_SHARED_CREDENTIALS_FILE names (aws_access_key_id = ...,
  // aws_secret_access_key = ...). Any thread; reads the environment and that file only.
  static Result<ObjectStoreCredentials> fromEnvironment();
};

struct ObjectInfo {
  // Relative to the address's prefix.
  std::string key;
  std::uint64_t size = 0;
  // As the store sends it, quotes removed.
  std::string etag;
};

// One object written from start to end without holding it whole: its bytes go up in parts of
// 8 MiB (the last of any size) as a multipart upload, and only finish() makes the object exist.
// An object of at most one part goes up as one plain PUT at finish(). Used by one thread at a
// time, a worker; each call blocks within the store's bounds.
class ObjectWriter {
 public:
  // Without a successful finish(), the multipart upload is aborted and the key is left as it
  // was.
  virtual ~ObjectWriter() = default;
  // Takes the bytes; sends a part whenever 8 MiB have gathered. After a failure the writer is
  // spent: each later call fails.
  [[nodiscard]] virtual Status append(std::string_view bytes) = 0;
  // Sends what is left and completes the object. Called once.
  [[nodiscard]] virtual Status finish() = 0;
};

// A client of an S3-compatible object store, for one address. Thread-safe; every call blocks
// and is bounded in time (no connection within 15 s, or 60 s without a byte moving, is a
// failure), so it runs on workers only, never on the loop. Keys are relative to the address's
// prefix. A failure says what was asked, of which object, and what the store answered.
class ObjectStore {
 public:
  virtual ~ObjectStore() = default;

  // Replaces the object key with bytes.
  [[nodiscard]] virtual Status put(std::string_view key, std::string_view bytes) = 0;
  // Replaces the object key with the content of file, read as it goes up (in parts when large).
  [[nodiscard]] virtual Status putFile(std::string_view key, const std::filesystem::path& file) = 0;
  // A writer of a new object key; nothing is visible under key before its finish().
  [[nodiscard]] virtual Result<std::unique_ptr<ObjectWriter>> create(std::string_view key) = 0;
  // Bytes [offset, offset+length) (length 0: to the end) handed to sink as they arrive; a sink
  // returning false ends the transfer, which is then a success. A range that starts past the
  // end is a failure.
  [[nodiscard]] virtual Status read(std::string_view key, std::uint64_t offset,
                                    std::uint64_t length,
                                    std::function<bool(std::string_view)> sink) = 0;
  // The object's size and ETag; nullopt when there is no such object.
  [[nodiscard]] virtual Result<std::optional<ObjectInfo>> head(std::string_view key) = 0;
  // Every object whose key begins with keyPrefix, in the store's order (by key), across as
  // many pages as the store sends.
  [[nodiscard]] virtual Result<std::vector<ObjectInfo>> list(std::string_view keyPrefix) = 0;
  // Deletes the object; an object that does not exist is a success.
  [[nodiscard]] virtual Status remove(std::string_view key) = 0;
};

// The store at address, reached through the HTTP plugin, which is loaded at the first call
// (that call fails with the loader's reason when the plugin is missing). Any thread.
std::unique_ptr<ObjectStore> makeObjectStore(ObjectStoreAddress address,
                                             ObjectStoreCredentials credentials);

}  // namespace kadrel

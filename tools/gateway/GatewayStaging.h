#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "format/Result.h"
#include "format/Status.h"

namespace kadrel {

// The staging folder of a gateway: each upload is joined from its pieces in a partial file of
// its own, kept open while the upload lasts and named after an id that the gateway makes; it
// becomes "ID_NAME" when closed (the name's end only, when the whole would not fit the file
// system). Uploads of the same name by several clients at once never meet: a piece reaches an
// upload only with the id and the session that began it. Uploads are capped per account and in
// all, and what is left unpublished for a day is removed. Safe to use from many threads; the
// pieces of one upload come one after the other.
class GatewayStaging {
 public:
  using Clock = std::chrono::system_clock;

  struct Limits {
    std::uint64_t uploadBytes = 2ull << 30;
    // Open and closed unpublished uploads.
    std::uint64_t accountBytes = 8ull << 30;
    std::uint64_t totalBytes = 64ull << 30;
    std::size_t accountUploads = 32;
    std::size_t uploads = 1024;
    std::chrono::hours kept{24};
  };

  // Removes what an earlier run left: partial files, and staged files older than limits.kept.
  GatewayStaging(std::filesystem::path folder, Limits limits,
                 std::function<Clock::time_point()> clock = Clock::now);
  ~GatewayStaging();
  GatewayStaging(const GatewayStaging&) = delete;
  GatewayStaging& operator=(const GatewayStaging&) = delete;

  // Why a client's file name cannot be used, or empty when it can.
  std::string nameProblem(const std::string& name) const;

  // Begins an upload of name for a session of account (empty for a gateway without logins)
  // and returns its id. An account at its count of uploads drops its oldest one.
  Result<std::string> begin(const std::string& name, const std::string& session,
                            const std::string& account);
  // The open upload of name that id refers to, begun by session.
  Result<std::string> find(const std::string& id, const std::string& name,
                           const std::string& session);
  // Adds bytes to the upload; a failure (a limit, the disk) ends the upload.
  Status append(const std::string& id, const char* data, std::size_t size);
  // Whether size more bytes would fit the upload and the caps.
  Status roomFor(const std::string& id, std::uint64_t size) const;
  // Writes what a piece left in memory.
  Status flush(const std::string& id);
  // Closes the upload and answers the staged name.
  Result<std::string> close(const std::string& id);
  // Drops an upload and its bytes.
  void drop(const std::string& id);
  // Removes the uploads and staged files untouched for longer than limits.kept.
  void removeAbandoned();

  // The staged file for a publishing call that names it as "tmp/NAME" and NAME; nothing outside
  // the staging folder is ever answered.
  Result<std::filesystem::path> staged(const std::string& path, const std::string& name) const;
  // The staged file has been published (moved away).
  void published(const std::string& name);

 private:
  struct Upload;
  struct Staged {
    std::string account;
    std::uint64_t bytes = 0;
    Clock::time_point closed;
  };

  std::shared_ptr<Upload> upload(const std::string& id) const;
  std::string stagedNameOf(const std::string& id, const std::string& name) const;
  // Why size more bytes of account cannot be staged, or empty. With mutex_ held.
  std::string roomProblem(const std::string& account, std::uint64_t size) const;
  void removeLeftovers();
  Status write(Upload& upload);

  std::filesystem::path folder_;
  Limits limits_;
  std::function<Clock::time_point()> clock_;
  std::size_t nameMax_ = 255;
  mutable std::mutex mutex_;
  std::map<std::string, std::shared_ptr<Upload>> uploads_;
  std::map<std::string, Staged> staged_;
  std::map<std::string, std::uint64_t> accountBytes_;
  std::uint64_t totalBytes_ = 0;
  std::uint64_t sequence_ = 0;
};

}  // namespace kadrel

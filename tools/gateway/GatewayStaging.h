#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "platform/Result.h"
#include "platform/Status.h"

namespace kadrel {

// The staging folder of a gateway: each upload is joined from its pieces in a partial file of
// its own, named after an id that the gateway makes, and becomes "ID_NAME" when closed. Uploads
// of the same name by several clients at once never meet. Safe to use from many threads; the
// pieces of one upload come one after the other.
class GatewayStaging {
 public:
  GatewayStaging(std::filesystem::path folder, std::uint64_t maxUploadBytes)
      : folder_(std::move(folder)), maxUploadBytes_(maxUploadBytes) {}

  // Why a client's file name cannot be used, or empty when it can.
  static std::string nameProblem(const std::string& name);

  // Begins an upload of name for client (the address it came from) and returns its id.
  Result<std::string> begin(const std::string& name, const std::string& client);
  // The open upload of name that id (or, without id, the client's latest of that name) refers to.
  Result<std::string> find(const std::string& id, const std::string& name,
                           const std::string& client);
  // Adds bytes to the upload; a failure (the size limit, the disk) ends the upload.
  Status append(const std::string& id, const char* data, std::size_t size);
  // Closes the upload and answers the staged name.
  Result<std::string> close(const std::string& id);
  // Drops an upload and its bytes.
  void drop(const std::string& id);

  // The staged file for a publishing call that names it as "tmp/NAME" and NAME; nothing outside
  // the staging folder is ever answered.
  Result<std::filesystem::path> staged(const std::string& path, const std::string& name) const;

 private:
  struct Upload {
    std::string name;
    std::string client;
    // Atomic: a client that sends two pieces at once must not tear the count.
    std::atomic<std::uint64_t> bytes = 0;
    std::filesystem::path partial;
    // Order of beginning.
    std::uint64_t sequence = 0;
  };

  std::filesystem::path folder_;
  std::uint64_t maxUploadBytes_;
  mutable std::mutex mutex_;
  std::map<std::string, std::shared_ptr<Upload>> uploads_;
  std::uint64_t sequence_ = 0;
};

}  // namespace kadrel

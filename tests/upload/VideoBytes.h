#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "VideoStore.h"
#include "platform/ObjectStore.h"

namespace kadrel {

// Where a test's gateways keep video bytes: a data folder, or a prefix of its own in the tests'
// Ceph store (started at the first use), whose keys the gateways then find in the environment.
// The test reads what was stored through it, the folder's files or the objects.
class VideoBytes {
 public:
  enum class In { Folder, ObjectStore };

  VideoBytes(In where, std::filesystem::path folder);

  // Empty when the store is there, else why not.
  const std::string& problem() const { return problem_; }
  // The gateway's --store: empty for the folder.
  const std::string& storeAddress() const { return address_; }
  std::unique_ptr<VideoStore> makeStore() const;
  // The bytes at "staging/NAME" or "videos/FILE"; nothing when there are none.
  std::optional<std::string> read(const std::string& key) const;
  // The names under "staging" or "videos", sorted.
  std::vector<std::string> names(const std::string& folder) const;

 private:
  In where_;
  std::filesystem::path folder_;
  std::string problem_;
  std::string address_;
  std::unique_ptr<ObjectStore> objects_;
};

// The store's kind in a test's name.
inline void PrintTo(VideoBytes::In where, std::ostream* out) {
  *out << (where == VideoBytes::In::Folder ? "a folder" : "an object store");
}

}  // namespace kadrel

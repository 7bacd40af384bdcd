/*
 * Sets up one of two places for video bytes and reads back what was stored there, without going
 * through the VideoStore that makeStore() hands out. The constructor either keeps just the folder,
 * or reaches the shared Ceph server, picks a random prefix and exports the credentials that
 * makeStore() later takes from the environment. read() and names() look at the files or ask
 * objects_ directly. After a failed start problem() is filled and objects_ stays null, so check
 * problem() before anything else.
 */
#include "VideoBytes.h"

#include <stdlib.h>

#include <algorithm>
#include <fstream>
#include <random>

#include "FolderVideoStore.h"
#include "S3VideoStore.h"
#include "platform/curl/CurlObjectStore.h"
#include "support/CephServer.h"

namespace kadrel {

VideoBytes::VideoBytes(In where, std::filesystem::path folder)
    : where_(where), folder_(std::move(folder)) {
  if (where_ == In::Folder) return;
  Result<CephServer*> server = CephServer::shared();
  if (!server) {
    problem_ = server.error();
    return;
  }
  // A prefix of its own: the store outlives the test.
  std::random_device random;
  const std::string prefix = "gateway/" + std::to_string(random()) + std::to_string(random());
  address_ = (*server)->addressText(prefix);
  ::setenv("AWS_ACCESS_KEY_ID", (*server)->credentials().accessKey.c_str(), 1);
  ::setenv("AWS_SECRET_ACCESS_KEY", (*server)->credentials().secretKey.c_str(), 1);
  objects_ =
      std::make_unique<CurlObjectStore>((*server)->address(prefix), (*server)->credentials());
}

std::unique_ptr<VideoStore> VideoBytes::makeStore() const {
  if (where_ == In::Folder) return std::make_unique<FolderVideoStore>(folder_);
  auto address = ObjectStoreAddress::parse(address_);
  auto credentials = ObjectStoreCredentials::fromEnvironment();
  return std::make_unique<S3VideoStore>(
      std::make_unique<CurlObjectStore>(std::move(*address), std::move(*credentials)),
      folder_ / "cache");
}

std::optional<std::string> VideoBytes::read(const std::string& key) const {
  std::string bytes;
  if (where_ == In::Folder) {
    std::ifstream in(folder_ / key, std::ios::binary);
    if (!in) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  const Status read = objects_->read(key, 0, 0, [&](std::string_view stretch) {
    bytes.append(stretch);
    return true;
  });
  if (!read) return std::nullopt;
  return bytes;
}

std::vector<std::string> VideoBytes::names(const std::string& folder) const {
  std::vector<std::string> names;
  if (where_ == In::Folder) {
    // With an error_code a missing folder gives an empty list instead of an exception.
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder_ / folder, error)) {
      names.push_back(entry.path().filename().string());
    }
  } else {
    for (const ObjectInfo& object : objects_->list(folder + "/").value_or({})) {
      // Drops the folder and its slash: "videos/a.flv" loses 7 characters and becomes "a.flv".
      names.push_back(object.key.substr(folder.size() + 1));
    }
  }
  // A directory is walked in no particular order, so tests could not compare the names unsorted.
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace kadrel

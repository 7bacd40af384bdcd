#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/ObjectStore.h"
#include "platform/PluginLibrary.h"

namespace kadrel {

// The object store client of the HTTP plugin, loaded by the first call, on that call's thread
// (a worker: every call blocks anyway). Where the plugin cannot be loaded, every call fails with
// the loader's reason. Thread-safe.
class PluginObjectStore final : public ObjectStore {
 public:
  PluginObjectStore(
      ObjectStoreAddress address, ObjectStoreCredentials credentials,
      std::vector<std::filesystem::path> pluginFolders = PluginLibrary::searchFolders());

  Status put(std::string_view key, std::string_view bytes) override;
  Status putFile(std::string_view key, const std::filesystem::path& file) override;
  Result<std::unique_ptr<ObjectWriter>> create(std::string_view key) override;
  Status read(std::string_view key, std::uint64_t offset, std::uint64_t length,
              std::function<bool(std::string_view)> sink) override;
  Result<std::optional<ObjectInfo>> head(std::string_view key) override;
  Result<std::vector<ObjectInfo>> list(std::string_view keyPrefix) override;
  Status remove(std::string_view key) override;

 private:
  // The plugin's store, loaded at the first call; or why there is none.
  Result<ObjectStore*> store();

  ObjectStoreAddress address_;
  ObjectStoreCredentials credentials_;
  std::vector<std::filesystem::path> pluginFolders_;
  std::once_flag loading_;
  std::unique_ptr<ObjectStore> store_;
  Status failure_;
};

}  // namespace kadrel

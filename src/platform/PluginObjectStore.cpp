#include "platform/PluginObjectStore.h"

#include "platform/ObjectStorePlugin.h"

namespace kadrel {

PluginObjectStore::PluginObjectStore(ObjectStoreAddress address, ObjectStoreCredentials credentials,
                                     std::vector<std::filesystem::path> pluginFolders)
    : address_(std::move(address)),
      credentials_(std::move(credentials)),
      pluginFolders_(std::move(pluginFolders)) {}

Result<ObjectStore*> PluginObjectStore::store() {
  std::call_once(loading_, [this] {
    Result<void*> entry = PluginLibrary::entry(ObjectStorePlugin::kKind, pluginFolders_);
    if (!entry) {
      failure_ = entry.status();
      return;
    }
    store_.reset(
        reinterpret_cast<decltype(&kadrel_make_object_store)>(*entry)(&address_, &credentials_));
    if (!store_) failure_ = Status::failure("The object store client could not start");
  });
  if (!store_) return failure_;
  return store_.get();
}

Status PluginObjectStore::put(std::string_view key, std::string_view bytes) {
  Result<ObjectStore*> store = this->store();
  return store ? (*store)->put(key, bytes) : store.status();
}

Status PluginObjectStore::putFile(std::string_view key, const std::filesystem::path& file) {
  Result<ObjectStore*> store = this->store();
  return store ? (*store)->putFile(key, file) : store.status();
}

Result<std::unique_ptr<ObjectWriter>> PluginObjectStore::create(std::string_view key) {
  Result<ObjectStore*> store = this->store();
  if (!store) return store.status();
  return (*store)->create(key);
}

Status PluginObjectStore::read(std::string_view key, std::uint64_t offset, std::uint64_t length,
                               std::function<bool(std::string_view)> sink) {
  Result<ObjectStore*> store = this->store();
  return store ? (*store)->read(key, offset, length, std::move(sink)) : store.status();
}

Result<std::optional<ObjectInfo>> PluginObjectStore::head(std::string_view key) {
  Result<ObjectStore*> store = this->store();
  if (!store) return store.status();
  return (*store)->head(key);
}

Result<std::vector<ObjectInfo>> PluginObjectStore::list(std::string_view keyPrefix) {
  Result<ObjectStore*> store = this->store();
  if (!store) return store.status();
  return (*store)->list(keyPrefix);
}

Status PluginObjectStore::remove(std::string_view key) {
  Result<ObjectStore*> store = this->store();
  return store ? (*store)->remove(key) : store.status();
}

std::unique_ptr<ObjectStore> makeObjectStore(ObjectStoreAddress address,
                                             ObjectStoreCredentials credentials) {
  return std::make_unique<PluginObjectStore>(std::move(address), std::move(credentials));
}

}  // namespace kadrel

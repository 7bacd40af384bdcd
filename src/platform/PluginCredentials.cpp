#include "platform/PluginCredentials.h"

#include <memory>

#include "platform/CredentialsPlugin.h"

namespace kadrel {

PluginCredentials::PluginCredentials(EventLoop& loop, std::string application,
                                     std::vector<std::filesystem::path> pluginFolders)
    : store_(
          loop, CredentialsPlugin::kKind,
          [&loop, application = std::move(application)](void* entry) {
            return std::unique_ptr<Credentials>(
                reinterpret_cast<decltype(&kadrel_make_credentials)>(entry)(&loop,
                                                                            application.c_str()));
          },
          std::move(pluginFolders)) {}

void PluginCredentials::lookup(const std::string& entry, Found found) {
  store_.use([entry, found = std::move(found)](Result<Credentials*> store) mutable {
    if (!store) return found(store.status());
    (*store)->lookup(entry, std::move(found));
  });
}

void PluginCredentials::store(const std::string& entry, const std::string& secret, Done done) {
  store_.use([entry, secret, done = std::move(done)](Result<Credentials*> store) mutable {
    if (!store) return done(store.status());
    (*store)->store(entry, secret, std::move(done));
  });
}

void PluginCredentials::remove(const std::string& entry, Done done) {
  store_.use([entry, done = std::move(done)](Result<Credentials*> store) mutable {
    if (!store) return done(store.status());
    (*store)->remove(entry, std::move(done));
  });
}

}  // namespace kadrel

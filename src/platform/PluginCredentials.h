#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "platform/Credentials.h"
#include "platform/EventLoop.h"
#include "platform/PluginObject.h"

namespace kadrel {

// The protected store of the keyring plugin, loaded at the first call. Calls made while it loads
// are answered once it is there; where it cannot be loaded, every call fails with the loader's
// reason. Loop thread only.
class PluginCredentials final : public Credentials {
 public:
  // application tells this program's entries from other programs' (tests use one of their own).
  explicit PluginCredentials(
      EventLoop& loop, std::string application = "kadrel",
      std::vector<std::filesystem::path> pluginFolders = PluginLibrary::searchFolders());

  void lookup(const std::string& entry, Found found) override;
  void store(const std::string& entry, const std::string& secret, Done done) override;
  void remove(const std::string& entry, Done done) override;

 private:
  PluginObject<Credentials> store_;
};

}  // namespace kadrel

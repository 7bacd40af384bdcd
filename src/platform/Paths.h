#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace kadrel {

// The two storage roots: the application's private folder (settings.xml) and the shared storage
// root under which the media folder "Kadrel" lives; and the folder of kadrel.conf.
struct Paths {
  std::filesystem::path privateDir;
  std::filesystem::path storageRoot = {};
  // The folder of kadrel.conf; empty when it is privateDir, its place before there was one.
  std::filesystem::path configDir = {};

  // XDG defaults ($XDG_DATA_HOME/kadrel and the XDG documents folder), overridden by
  // KADREL_PRIVATE_DIR / KADREL_STORAGE_ROOT and then by --private-dir / --storage-root
  // (as "--opt value" or "--opt=value") among args. The configuration folder is
  // $XDG_CONFIG_HOME/kadrel; a private folder chosen by name holds kadrel.conf itself.
  static Paths resolve(const std::vector<std::string>& args);

  std::filesystem::path mediaFolder() const { return storageRoot / "Kadrel"; }
};

// The value of "--name value" or "--name=value" among args, or empty.
std::string optionValue(const std::vector<std::string>& args, const std::string& name);

}  // namespace kadrel

#include "platform/Paths.h"

#include <cstdlib>
#include <fstream>

namespace kadrel {

namespace fs = std::filesystem;

namespace {

std::string environment(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::string(value) : std::string();
}

fs::path home() {
  const std::string value = environment("HOME");
  return value.empty() ? fs::path(".") : fs::path(value);
}

fs::path configHome() {
  const std::string value = environment("XDG_CONFIG_HOME");
  return value.empty() ? home() / ".config" : fs::path(value);
}

// The documents folder from user-dirs.dirs (XDG_DOCUMENTS_DIR="$HOME/Documents").
fs::path documentsDir() {
  const std::string fromEnvironment = environment("XDG_DOCUMENTS_DIR");
  if (!fromEnvironment.empty()) return fromEnvironment;
  std::ifstream in(configHome() / "user-dirs.dirs");
  std::string line;
  const std::string key = "XDG_DOCUMENTS_DIR=\"";
  while (std::getline(in, line)) {
    if (line.rfind(key, 0) != 0 || line.back() != '"') continue;
    std::string value = line.substr(key.size(), line.size() - key.size() - 1);
    if (value.rfind("$HOME", 0) == 0) return home() / value.substr(value.size() > 5 ? 6 : 5);
    return value;
  }
  return home() / "Documents";
}

fs::path dataHome() {
  const std::string value = environment("XDG_DATA_HOME");
  return value.empty() ? home() / ".local" / "share" : fs::path(value);
}

}  // namespace

std::string optionValue(const std::vector<std::string>& args, const std::string& name) {
  const std::string flag = "--" + name;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == flag && i + 1 < args.size()) return args[i + 1];
    if (args[i].rfind(flag + "=", 0) == 0) return args[i].substr(flag.size() + 1);
  }
  return {};
}

Paths Paths::resolve(const std::vector<std::string>& args) {
  Paths paths{dataHome() / "kadrel", documentsDir(), configHome() / "kadrel"};
  if (const auto value = environment("KADREL_PRIVATE_DIR"); !value.empty()) {
    paths.privateDir = value;
    paths.configDir.clear();
  }
  if (const auto value = environment("KADREL_STORAGE_ROOT"); !value.empty()) {
    paths.storageRoot = value;
  }
  if (const auto value = optionValue(args, "private-dir"); !value.empty()) {
    paths.privateDir = value;
    paths.configDir.clear();
  }
  if (const auto value = optionValue(args, "storage-root"); !value.empty()) {
    paths.storageRoot = value;
  }
  return paths;
}

}  // namespace kadrel

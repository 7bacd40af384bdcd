#pragma once

#include <filesystem>
#include <map>
#include <string>

namespace kadrel {

// Configuration values that are not user settings: addresses of outside services and keys.
// Build settings give the defaults; lines "key = value" of kadrel.conf in private storage
// override them, and the environment (KADREL_ and the key in upper case) overrides both.
// Keys and secrets have no default: a feature whose key is missing says so.
class Config {
 public:
  static Config load(const std::filesystem::path& privateDir);

  // The value, or empty when nothing sets it.
  std::string get(const std::string& key) const;
  void set(const std::string& key, const std::string& value) { values_[key] = value; }

  static constexpr const char* kWebsiteUrl = "websiteUrl";
  // The upload gateway's base address (ending in "/") and the part of a watch address before
  // "watch?v=".
  static constexpr const char* kUploadServer = "uploadServer";
  static constexpr const char* kWatchPage = "watchPage";

 private:
  std::map<std::string, std::string> values_;
};

}  // namespace kadrel

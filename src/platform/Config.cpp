#include "platform/Config.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>

namespace kadrel {

namespace {

std::string trimmed(const std::string& text) {
  const auto first = text.find_first_not_of(" \t\r");
  if (first == std::string::npos) return {};
  const auto last = text.find_last_not_of(" \t\r");
  return text.substr(first, last - first + 1);
}

std::string environmentName(const std::string& key) {
  std::string name = "KADREL_";
  for (std::size_t i = 0; i < key.size(); ++i) {
    const char c = key[i];
    if (std::isupper(static_cast<unsigned char>(c)) && i > 0) name += '_';
    name += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  return name;
}

}  // namespace

Config Config::load(const std::filesystem::path& privateDir) {
  Config config;
  config.set(kWebsiteUrl, KADREL_WEBSITE_URL);
  config.set(kUploadServer, KADREL_UPLOAD_SERVER);
  config.set(kWatchPage, KADREL_WATCH_PAGE);
  std::ifstream in(privateDir / "kadrel.conf");
  std::string line;
  while (std::getline(in, line)) {
    const std::string text = trimmed(line);
    if (text.empty() || text.front() == '#') continue;
    const auto equals = text.find('=');
    if (equals == std::string::npos) continue;
    config.set(trimmed(text.substr(0, equals)), trimmed(text.substr(equals + 1)));
  }
  return config;
}

std::string Config::get(const std::string& key) const {
  // websiteUrl is read from KADREL_WEBSITE_URL.
  if (const char* value = std::getenv(environmentName(key).c_str()); value && *value) return value;
  const auto it = values_.find(key);
  return it == values_.end() ? std::string() : it->second;
}

}  // namespace kadrel

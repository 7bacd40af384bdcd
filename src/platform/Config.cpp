#include "platform/Config.h"

#include <algorithm>
#include <cstdlib>
#include <sstream>

#include "format/Text.h"
#include "platform/Translation.h"

namespace kadrel {

namespace {

// The build's own values, which kadrel.conf and the environment override.
std::map<std::string, std::string> builtInValues() {
  return {
      {Config::kWebsiteUrl, KADREL_WEBSITE_URL},
      {Config::kUploadServer, KADREL_UPLOAD_SERVER},
      {Config::kWatchPage, KADREL_WATCH_PAGE},
      {Config::kFacebookDialog, KADREL_FACEBOOK_DIALOG},
      {Config::kFacebookGraph, KADREL_FACEBOOK_GRAPH},
      {Config::kTwitterOAuth, KADREL_TWITTER_OAUTH},
      {Config::kTwitterApi, KADREL_TWITTER_API},
      {Config::kShortenerProxy, KADREL_SHORTENER_PROXY},
      {Config::kShortenerApi, KADREL_SHORTENER_API},
      {Config::kBuzzPost, KADREL_BUZZ_POST},
      {Config::kTumblrLogin, KADREL_TUMBLR_LOGIN},
      {Config::kContactEmail, KADREL_CONTACT_EMAIL},
  };
}

}  // namespace

Config Config::load(const Files& files, const Paths& paths) {
  Config config;
  config.builtIn_ = builtInValues();
  const auto oldFile = paths.privateDir / kFileName;
  auto file = paths.configDir.empty() ? oldFile : paths.configDir / kFileName;
  if (!files.exists(file) && file != oldFile && files.exists(oldFile)) {
    config.notices_.push_back("kadrel.conf was read from its old place, " + oldFile.string() +
                              "; move it to " + file.string());
    file = oldFile;
  }
  if (!files.exists(file)) return config;
  const auto text = files.read(file, kMaxFileBytes);
  if (!text) {
    config.problem_ = "kadrel.conf was not read: " + text.error();
    return config;
  }
  config.readLines(*text);
  config.checkPrivacy(file);
  return config;
}

// Right after the file was read, values_ holds what the file sets.
void Config::checkPrivacy(const std::filesystem::path& file) {
  std::string secrets;
  // The consumer key is no secret: every signed request carries it in the clear.
  for (const char* key : {kTwitterConsumerSecret, kGoogleApiKey}) {
    if (values_.count(key) == 0) continue;
    secrets += (secrets.empty() ? "" : ", ") + std::string(key);
  }
  std::error_code error;
  const auto permissions = std::filesystem::status(file, error).permissions();
  using std::filesystem::perms;
  if (secrets.empty() || error ||
      (permissions & (perms::group_read | perms::others_read)) == perms::none) {
    return;
  }
  notices_.push_back(file.string() + " holds secrets (" + secrets +
                     ") that other users can read; make it yours alone: chmod 600 " +
                     file.string());
}

void Config::readLines(const std::string& text) {
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    const std::string content = trimmed(line);
    if (content.empty() || content.front() == '#') continue;
    const auto equals = content.find('=');
    if (equals == std::string::npos) continue;
    set(trimmed(content.substr(0, equals)), trimmed(content.substr(equals + 1)));
  }
}

std::string Config::environmentName(const std::string& key) {
  std::string name = "KADREL_";
  for (std::size_t i = 0; i < key.size(); ++i) {
    // A word starts at a capital after a small letter or a digit: "OAuth" is one word.
    if (isAsciiUpper(key[i]) && i > 0 && !isAsciiUpper(key[i - 1])) name += '_';
    name += asciiUpper(key[i]);
  }
  return name;
}

std::string Config::missingText(const std::string& what, const std::string& key) {
  return fillIn(tr("{1} needs the setting {2} in kadrel.conf or {3}"),
                {what, key, environmentName(key)});
}

std::string Config::get(const std::string& key) const {
  if (const char* value = std::getenv(environmentName(key).c_str()); value && *value) return value;
  if (const auto it = values_.find(key); it != values_.end()) return it->second;
  const auto it = builtIn_.find(key);
  return it == builtIn_.end() ? std::string() : it->second;
}

std::string Config::configured(const std::string& key) const {
  const char* value = std::getenv(environmentName(key).c_str());
  return (value && *value) || values_.contains(key) ? get(key) : std::string();
}

}  // namespace kadrel

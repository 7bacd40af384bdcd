#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "platform/Files.h"
#include "platform/Paths.h"

namespace kadrel {

// Configuration values that are not user settings: addresses of outside services and keys.
// Build settings give the defaults; lines "key = value" of kadrel.conf in the configuration
// folder override them, and the environment overrides both (environmentName()).
// Keys and secrets have no default: a feature whose key is missing says so.
class Config {
 public:
  // Reads kadrel.conf from paths.configDir when it exists there, else from paths.privateDir, its
  // old place (notices() then says to move it). One that cannot be read (not a regular file,
  // larger than kMaxFileBytes) is left unread: the build settings and the environment apply,
  // and problem() says why.
  static Config load(const Files& files, const Paths& paths);

  // The value, or empty when nothing sets it.
  std::string get(const std::string& key) const;
  // The value that the environment, kadrel.conf or set() gives, leaving out the build's own.
  std::string configured(const std::string& key) const;
  void set(const std::string& key, const std::string& value) { values_[key] = value; }
  // The environment variable of a key: KADREL_ and the key's words in upper case, separated by
  // "_" ("twitterOAuth" is KADREL_TWITTER_OAUTH).
  static std::string environmentName(const std::string& key);
  // "<what> needs the setting <key> in kadrel.conf or <environment variable>".
  static std::string missingText(const std::string& what, const std::string& key);
  // Why kadrel.conf was not read; empty when it was, or when there is none.
  const std::string& problem() const { return problem_; }
  // What the user should change about a kadrel.conf that was read: its place, or that others
  // can read the secrets in it. A program says each once, as it starts.
  const std::vector<std::string>& notices() const { return notices_; }

  static constexpr const char* kFileName = "kadrel.conf";
  static constexpr const char* kWebsiteUrl = "websiteUrl";
  // A configuration of a few addresses and keys; anything this large is not one.
  static constexpr std::uint64_t kMaxFileBytes = 1 << 20;
  // The upload gateway's base address (ending in "/") and the part of a watch address before
  // "watch?v=".
  static constexpr const char* kUploadServer = "uploadServer";
  static constexpr const char* kWatchPage = "watchPage";

  // Sharing. The addresses have build defaults; the application id, the consumer key and secret
  // and the API key come only from kadrel.conf or the environment. Each address is a base
  // ending in "/" that the paths of its service go under.
  static constexpr const char* kFacebookAppId = "facebookAppId";
  // dialog/oauth, and connect/login_success.html where the login ends.
  static constexpr const char* kFacebookDialog = "facebookDialog";
  // me/feed/.
  static constexpr const char* kFacebookGraph = "facebookGraph";
  static constexpr const char* kTwitterConsumerKey = "twitterConsumerKey";
  static constexpr const char* kTwitterConsumerSecret = "twitterConsumerSecret";
  // oauth/request_token, oauth/authorize and oauth/access_token.
  static constexpr const char* kTwitterOAuth = "twitterOAuth";
  // 1.1/statuses/update.json.
  static constexpr const char* kTwitterApi = "twitterApi";
  static constexpr const char* kGoogleApiKey = "googleApiKey";
  // The proxy's full address.
  static constexpr const char* kShortenerProxy = "shortenerProxy";
  static constexpr const char* kShortenerApi = "shortenerApi";
  static constexpr const char* kBuzzPost = "buzzPost";
  static constexpr const char* kTumblrLogin = "tumblrLogin";
  static constexpr const char* kContactEmail = "contactEmail";
  // "LAT,LON" in degrees, north and east positive: where the sun sets a capture's daily window
  // when the command line names no place.
  static constexpr const char* kLocation = "location";
  // "yes": every rendered FLV gets an MP4 copy beside it.
  static constexpr const char* kExportMp4 = "exportMp4";

 private:
  void readLines(const std::string& text);
  void checkPrivacy(const std::filesystem::path& file);

  std::map<std::string, std::string> builtIn_;
  std::map<std::string, std::string> values_;
  std::string problem_;
  std::vector<std::string> notices_;
};

}  // namespace kadrel

#include "platform/Config.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>
#include <optional>

#include "support/ScopedEnvironment.h"
#include "support/SingleByteLocale.h"
#include "support/TestApp.h"

namespace kadrel {
namespace {

struct ConfigFixture : ::testing::Test {
  std::filesystem::path conf() const { return dir.path() / "kadrel.conf"; }
  TempDir dir;
  Files files;
};

TEST_F(ConfigFixture, TheFileOverridesTheBuildAndTheEnvironmentOverridesBoth) {
  ScopedEnvironment noSite("KADREL_WEBSITE_URL", std::nullopt);
  ScopedEnvironment noGateway("KADREL_GATEWAY_URL", std::nullopt);
  EXPECT_EQ(Config::load(files, Paths{dir.path()}).get("websiteUrl"), KADREL_WEBSITE_URL);
  EXPECT_EQ(Config::load(files, Paths{dir.path()}).get("gatewayUrl"), "");

  ASSERT_TRUE(files
                  .write(conf(),
                         "# local servers\n"
                         "websiteUrl = http://127.0.0.1:8080/site \n"
                         "\tgatewayUrl=http://127.0.0.1:9090\r\n"
                         "not a setting\n")
                  .ok());
  const Config config = Config::load(files, Paths{dir.path()});
  EXPECT_EQ(config.problem(), "");
  EXPECT_EQ(config.get("websiteUrl"), "http://127.0.0.1:8080/site");
  EXPECT_EQ(config.get("gatewayUrl"), "http://127.0.0.1:9090");
  EXPECT_EQ(config.get("not a setting"), "");

  ScopedEnvironment site("KADREL_WEBSITE_URL", "http://127.0.0.1:7070/");
  ScopedEnvironment gateway("KADREL_GATEWAY_URL", "");
  EXPECT_EQ(config.get("websiteUrl"), "http://127.0.0.1:7070/");
  EXPECT_EQ(config.get("gatewayUrl"), "http://127.0.0.1:9090") << "an empty variable sets nothing";
}

TEST_F(ConfigFixture, TheSharingValuesComeFromTheirEnvironmentVariables) {
  const struct {
    const char* key;
    const char* variable;
  } cases[] = {
      {Config::kTwitterOAuth, "KADREL_TWITTER_OAUTH"},
      {Config::kTwitterApi, "KADREL_TWITTER_API"},
      {Config::kTwitterConsumerKey, "KADREL_TWITTER_CONSUMER_KEY"},
      {Config::kTwitterConsumerSecret, "KADREL_TWITTER_CONSUMER_SECRET"},
      {Config::kFacebookAppId, "KADREL_FACEBOOK_APP_ID"},
      {Config::kFacebookDialog, "KADREL_FACEBOOK_DIALOG"},
      {Config::kFacebookGraph, "KADREL_FACEBOOK_GRAPH"},
      {Config::kShortenerProxy, "KADREL_SHORTENER_PROXY"},
      {Config::kGoogleApiKey, "KADREL_GOOGLE_API_KEY"},
  };
  ASSERT_TRUE(files.write(conf(), "twitterOAuth = http://127.0.0.1:1/\n").ok());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.variable);
    EXPECT_EQ(Config::environmentName(c.key), c.variable);
    const std::string value = std::string("http://127.0.0.1:2/") + c.key;
    ScopedEnvironment set(c.variable, value);
    EXPECT_EQ(Config::load(files, Paths{dir.path()}).get(c.key), value);
  }
  ScopedEnvironment unset("KADREL_TWITTER_OAUTH", std::nullopt);
  EXPECT_EQ(Config::load(files, Paths{dir.path()}).get(Config::kTwitterOAuth),
            "http://127.0.0.1:1/");
  EXPECT_EQ(Config::missingText("Twitter posting", Config::kTwitterConsumerKey),
            "Twitter posting needs the setting twitterConsumerKey in kadrel.conf or "
            "KADREL_TWITTER_CONSUMER_KEY");
}

// Under a Turkish locale toupper('i') is a dotted capital I, which no variable is named with.
TEST_F(ConfigFixture, TheVariableNamesAreTheSameInEveryLocale) {
  SingleByteLocale turkish("tr_TR.ISO-8859-9");
  ASSERT_EQ(turkish.problem(), "");
  EXPECT_EQ(Config::environmentName(Config::kFacebookAppId), "KADREL_FACEBOOK_APP_ID");
  EXPECT_EQ(Config::environmentName(Config::kTwitterOAuth), "KADREL_TWITTER_OAUTH");
  ScopedEnvironment set("KADREL_FACEBOOK_APP_ID", "123456789012345");
  EXPECT_EQ(Config::load(files, Paths{dir.path()}).get(Config::kFacebookAppId), "123456789012345");
}

TEST_F(ConfigFixture, AFileThatIsNoConfigurationIsLeftUnreadAndSaysWhy) {
  ScopedEnvironment noSite("KADREL_WEBSITE_URL", std::nullopt);
  const std::string path = conf().string();
  const struct {
    const char* what;
    std::function<void()> make;
    std::string problem;
  } cases[] = {
      {"over 1 MB",
       [&] {
         const std::string line = "websiteUrl = http://127.0.0.1:1/\n";
         ASSERT_TRUE(
             files.write(conf(), line + std::string((1 << 20) + 1 - line.size(), '#')).ok());
       },
       path + " is too large (1048577 bytes; at most 1048576)"},
      // Opening a FIFO for reading would wait for a writer for ever.
      {"a FIFO", [&] { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); }, path + " is not a file"},
      {"a device", [&] { std::filesystem::create_symlink("/dev/zero", conf()); },
       path + " is not a file"},
      {"a folder", [&] { std::filesystem::create_directory(conf()); }, path + " is a folder"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(conf());
    c.make();
    const Config config = Config::load(files, Paths{dir.path()});
    EXPECT_EQ(config.problem(), "kadrel.conf was not read: " + c.problem);
    EXPECT_EQ(config.get("websiteUrl"), KADREL_WEBSITE_URL) << "the build setting applies";
  }
}

TEST_F(ConfigFixture, TheConfigFolderComesFirstAndTheOldPlaceIsReadWithANotice) {
  ScopedEnvironment noSite("KADREL_WEBSITE_URL", std::nullopt);
  const Paths paths{dir.path() / "data", dir.path() / "docs", dir.path() / "config"};
  const auto newFile = dir.path() / "config" / "kadrel.conf";
  const auto oldFile = dir.path() / "data" / "kadrel.conf";

  ASSERT_TRUE(files.write(oldFile, "websiteUrl = http://127.0.0.1:1/old\n").ok());
  Config config = Config::load(files, paths);
  EXPECT_EQ(config.get("websiteUrl"), "http://127.0.0.1:1/old");
  EXPECT_EQ(config.notices(),
            std::vector<std::string>{"kadrel.conf was read from its old place, " +
                                     oldFile.string() + "; move it to " + newFile.string()});

  ASSERT_TRUE(files.write(newFile, "websiteUrl = http://127.0.0.1:1/new\n").ok());
  config = Config::load(files, paths);
  EXPECT_EQ(config.get("websiteUrl"), "http://127.0.0.1:1/new");
  EXPECT_TRUE(config.notices().empty()) << config.notices().front();
}

TEST_F(ConfigFixture, ASecretThatOtherUsersCanReadIsSaid) {
  const std::string path = conf().string();
  const std::string warning = path +
                              " holds secrets (twitterConsumerSecret, googleApiKey) that other "
                              "users can read; make it yours alone: chmod 600 " +
                              path;
  const struct {
    const char* text;
    mode_t mode;
    std::vector<std::string> notices;
  } cases[] = {
      {"twitterConsumerSecret = s\ngoogleApiKey = k\n", 0644, {warning}},
      {"twitterConsumerSecret = s\ngoogleApiKey = k\n", 0640, {warning}},
      {"twitterConsumerSecret = s\ngoogleApiKey = k\n", 0600, {}},
      {"websiteUrl = http://127.0.0.1:1/\n", 0644, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.text) + std::to_string(c.mode));
    ASSERT_TRUE(files.write(conf(), c.text).ok());
    ASSERT_EQ(::chmod(path.c_str(), c.mode), 0);
    EXPECT_EQ(Config::load(files, Paths{dir.path()}).notices(), c.notices);
  }
}

}  // namespace
}  // namespace kadrel

// The gateway's addresses: build settings that kadrel.conf and then the environment override.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "platform/Config.h"
#include "support/TestApp.h"

namespace kadrel {
namespace {

TEST(UploadConfig, KadrelConfAndTheEnvironmentOverrideTheAddresses) {
  TempDir dir;
  ::unsetenv("KADREL_UPLOAD_SERVER");
  ::unsetenv("KADREL_WATCH_PAGE");
  std::ofstream(dir.path() / "kadrel.conf") << "uploadServer = http://127.0.0.1:8090/\n"
                                               "watchPage = http://127.0.0.1:8090/\n";
  Config config = Config::load(Files(), Paths{dir.path(), {}, {}});
  EXPECT_EQ(config.get(Config::kUploadServer), "http://127.0.0.1:8090/");
  EXPECT_EQ(config.get(Config::kWatchPage), "http://127.0.0.1:8090/");

  ::setenv("KADREL_UPLOAD_SERVER", "https://gateway.example.org/", 1);
  ::setenv("KADREL_WATCH_PAGE", "https://watch.example.org/", 1);
  EXPECT_EQ(config.get("uploadServer"), "https://gateway.example.org/");
  EXPECT_EQ(config.get("watchPage"), "https://watch.example.org/");
  ::unsetenv("KADREL_UPLOAD_SERVER");
  ::unsetenv("KADREL_WATCH_PAGE");

  TempDir empty;
  const Config built = Config::load(Files(), Paths{empty.path()});
  EXPECT_FALSE(built.get("uploadServer").empty()) << "a build default";
  EXPECT_EQ(built.configured("uploadServer"), "") << "the build's own is not configured";
  EXPECT_EQ(config.configured("uploadServer"), "http://127.0.0.1:8090/");
  ::setenv("KADREL_WATCH_PAGE", "https://watch.example.org/", 1);
  EXPECT_EQ(built.configured("watchPage"), "https://watch.example.org/");
  ::unsetenv("KADREL_WATCH_PAGE");
}

}  // namespace
}  // namespace kadrel

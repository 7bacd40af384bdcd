#include "platform/Paths.h"

#include <gtest/gtest.h>

#include <fstream>
#include <optional>

#include "support/ScopedEnvironment.h"
#include "support/TestApp.h"

namespace kadrel {
namespace {

TEST(Paths, ResolveTakesXdgThenTheEnvironmentThenTheOptions) {
  TempDir dir;
  const std::string home = (dir.path() / "home").string();
  const std::string config = (dir.path() / "config").string();
  std::filesystem::create_directories(config);
  const auto userDirs = [&](const std::string& line) {
    std::ofstream(std::filesystem::path(config) / "user-dirs.dirs") << "# written by xdg\n"
                                                                    << line << "\n";
  };
  using Env = std::optional<std::string>;
  const struct {
    const char* what;
    Env dataHome, documents, privateDir, storageRoot;
    std::string userDirsLine;
    std::vector<std::string> args;
    std::string expectedPrivate, expectedStorage;
  } cases[] = {
      {"XDG defaults under HOME",
       {},
       {},
       {},
       {},
       "",
       {},
       home + "/.local/share/kadrel",
       home + "/Documents"},
      {"data home and user-dirs relative to HOME",
       "/data",
       {},
       {},
       {},
       "XDG_DOCUMENTS_DIR=\"$HOME/Papers\"",
       {},
       "/data/kadrel",
       home + "/Papers"},
      {"user-dirs with an absolute folder",
       {},
       {},
       {},
       {},
       "XDG_DOCUMENTS_DIR=\"/media/docs\"",
       {},
       home + "/.local/share/kadrel",
       "/media/docs"},
      {"documents from the environment",
       {},
       "/docs",
       {},
       {},
       "XDG_DOCUMENTS_DIR=\"/media/docs\"",
       {},
       home + "/.local/share/kadrel",
       "/docs"},
      {"Kadrel's own variables", "/data", "/docs", "/p", "/s", "", {}, "/p", "/s"},
      {"options as two words and with =",
       "/data",
       "/docs",
       "/p",
       "/s",
       "",
       {"kadrel", "--private-dir", "/p2", "--storage-root=/s2"},
       "/p2",
       "/s2"},
      {"an option without its value",
       {},
       {},
       "/p",
       {},
       "",
       {"kadrel", "--private-dir"},
       "/p",
       home + "/Documents"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(std::filesystem::path(config) / "user-dirs.dirs");
    if (!c.userDirsLine.empty()) userDirs(c.userDirsLine);
    ScopedEnvironment homeVar("HOME", home);
    ScopedEnvironment configVar("XDG_CONFIG_HOME", config);
    ScopedEnvironment dataVar("XDG_DATA_HOME", c.dataHome);
    ScopedEnvironment documentsVar("XDG_DOCUMENTS_DIR", c.documents);
    ScopedEnvironment privateVar("KADREL_PRIVATE_DIR", c.privateDir);
    ScopedEnvironment storageVar("KADREL_STORAGE_ROOT", c.storageRoot);
    const Paths paths = Paths::resolve(c.args);
    EXPECT_EQ(paths.privateDir, c.expectedPrivate);
    EXPECT_EQ(paths.storageRoot, c.expectedStorage);
    EXPECT_EQ(paths.mediaFolder(), std::filesystem::path(c.expectedStorage) / "Kadrel");
  }
}

TEST(Paths, KadrelConfLivesInTheConfigFolderUnlessAPrivateFolderIsNamed) {
  ScopedEnvironment homeVar("HOME", "/home/ann");
  ScopedEnvironment privateVar("KADREL_PRIVATE_DIR", std::nullopt);
  {
    ScopedEnvironment configVar("XDG_CONFIG_HOME", std::nullopt);
    EXPECT_EQ(Paths::resolve({}).configDir, "/home/ann/.config/kadrel");
  }
  ScopedEnvironment configVar("XDG_CONFIG_HOME", "/etc-ann");
  EXPECT_EQ(Paths::resolve({}).configDir, "/etc-ann/kadrel");
  EXPECT_EQ(Paths::resolve({"kadrel", "--private-dir", "/p"}).configDir, "");
  ScopedEnvironment namedPrivate("KADREL_PRIVATE_DIR", "/p");
  EXPECT_EQ(Paths::resolve({}).configDir, "");
}

}  // namespace
}  // namespace kadrel

#include <gtest/gtest.h>

#include "ArtworkLibrary.h"
#include "support/ScopedEnvironment.h"

namespace kadrel {
namespace {

// The build tree lays the artwork out as an install does, beside the programs' folders, so the
// test program finds it the way an installed app does; nothing points into the source tree.
TEST(ArtworkLibrary, FindsTheArtworkBesideTheProgramsFolderUnlessTheEnvironmentNamesOne) {
  {
    const ScopedEnvironment unset("KADREL_ASSETS_DIR", std::nullopt);
    EXPECT_EQ(ArtworkLibrary::defaultFolder(),
              std::filesystem::path(KADREL_BINARY_DIR "/share/kadrel"));
    ArtworkLibrary artwork;
    EXPECT_NE(artwork.renderer("logoHome"), nullptr);
  }
  const ScopedEnvironment elsewhere("KADREL_ASSETS_DIR", "/opt/artwork");
  EXPECT_EQ(ArtworkLibrary::defaultFolder(), std::filesystem::path("/opt/artwork"));
}

}  // namespace
}  // namespace kadrel

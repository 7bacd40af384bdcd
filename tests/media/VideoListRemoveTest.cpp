#include <gtest/gtest.h>

#include <algorithm>

#include "MediaFolderFixture.h"

namespace kadrel {
namespace {

class RemoveTest : public MediaFolderFixture {
 protected:
  std::vector<std::string> remaining() const {
    std::vector<std::string> names;
    for (const auto& e : test.files.list(media())) names.push_back(e.name);
    std::sort(names.begin(), names.end());
    return names;
  }
};

struct RemoveCase {
  const char* what;
  std::vector<std::string> files;
  std::string entry;
  std::vector<std::string> left;
};

TEST_F(RemoveTest, RemovesTheEntryAndOnlyItsCompanions) {
  const std::vector<RemoveCase> cases = {
      {"video with both companions",
       {"a.flv", "a.png", "a.xml", "a_1.flv", "a_1.png", "b/1.png"},
       "a.flv",
       {"a_1.flv", "a_1.png", "b"}},
      {"video without thumbnail", {"a.flv", "a.xml", "keep.txt"}, "a.flv", {"keep.txt"}},
      {"video with its MP4",
       {"a.flv", "a.mp4", "a.png", "a.xml", "a_1.mp4", "b.mp4"},
       "a.flv",
       {"a_1.mp4", "b.mp4"}},
      {"video alone", {"a.flv", "ab.png"}, "a.flv", {"ab.png"}},
      {"name with .flv inside",
       {"trip.flv.old.flv", "trip.png", "trip.xml", "trip.flv.old/1.png", "trip.flv.old.png"},
       "trip.flv.old.flv",
       {"trip.flv.old", "trip.flv.old.png"}},
      {"sequence folder",
       {"seq/1.png", "seq/sub/2.png", "seq.png", "seq.xml"},
       "seq",
       {"seq.png", "seq.xml"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TestContext fresh;
    VideoList list(fresh.context);
    const auto media = fresh.context.appDir;
    for (const auto& f : c.files) ASSERT_TRUE(fresh.files.write(media / f, "x").ok());
    EXPECT_TRUE(list.removeEntry(Files::entryOf(media / c.entry)).ok());
    std::vector<std::string> left;
    for (const auto& e : fresh.files.list(media)) left.push_back(e.name);
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, c.left);
  }
}

TEST_F(RemoveTest, CaptureFolderRemovalKeepsItsSiblings) {
  put("tmp/tempCaptured_1/1.png");
  put("tmp/tempCaptured_2/1.png");
  ASSERT_TRUE(videos.removeEntry(entry("tmp/tempCaptured_1")).ok());
  EXPECT_FALSE(test.files.exists(media() / "tmp/tempCaptured_1"));
  EXPECT_TRUE(test.files.exists(media() / "tmp/tempCaptured_2/1.png"));
}

TEST_F(RemoveTest, FolderNamedLikeAVideoGoesWithItsCompanions) {
  put("x.flv/inner.png");
  put("x.png");
  put("x.xml");
  ASSERT_TRUE(videos.removeEntry(entry("x.flv")).ok());
  EXPECT_TRUE(remaining().empty());
}

// Deletion fails for one chosen path, as on storage that refuses it.
class RefusingFiles : public Files {
 public:
  explicit RefusingFiles(std::filesystem::path refused) : refused_(std::move(refused)) {}
  Status remove(const std::filesystem::path& path) override {
    if (path == refused_) return Status::failure("Cannot delete " + path.string());
    return Files::remove(path);
  }

 private:
  std::filesystem::path refused_;
};

TEST_F(RemoveTest, FailedVideoDeletionKeepsTheCompanionsAndReportsIt) {
  put("a.flv");
  put("a.png");
  put("a.xml");
  RefusingFiles files(media() / "a.flv");
  const AppContext& base = test.context;
  AppContext refusing{
      {base.loop, files, base.camera, base.paths, base.config, base.appDir, base.settings},
      base.stage,
      base.nav,
      base.nativeApp,
      base.links};
  VideoList list(refusing);
  const auto status = list.removeEntry(entry("a.flv"));
  EXPECT_FALSE(status.ok());
  EXPECT_NE(status.error().find("a.flv"), std::string::npos);
  EXPECT_EQ(remaining(), (std::vector<std::string>{"a.flv", "a.png", "a.xml"}));
}

}  // namespace
}  // namespace kadrel

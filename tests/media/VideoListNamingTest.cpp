#include <gtest/gtest.h>

#include "MediaFolderFixture.h"

namespace kadrel {
namespace {

using NamingTest = MediaFolderFixture;

struct FreeNameCase {
  const char* what;
  std::vector<std::string> files;
  std::vector<std::string> folders;
  std::string name;
  std::string expectedVideo;
  std::string expectedFolder;
};

TEST_F(NamingTest, FreeVideoAndFolderNames) {
  const std::vector<FreeNameCase> cases = {
      {"empty media folder", {}, {}, "a", "a.flv", "a"},
      {"video taken", {"a.flv"}, {}, "a", "a_1.flv", "a"},
      {"video and first suffix taken", {"a.flv", "a_1.flv"}, {}, "a", "a_2.flv", "a"},
      {"gap is filled", {"a.flv", "a_2.flv"}, {}, "a", "a_1.flv", "a"},
      {"folder a only moves the folder name", {}, {"a"}, "a", "a.flv", "a_1"},
      {"companions move neither name", {"a.png", "a.xml"}, {}, "a", "a.flv", "a"},
      {"folder suffixes", {}, {"a", "a_1"}, "a", "a.flv", "a_2"},
      {"a folder named like the video counts", {}, {"a.flv"}, "a", "a_1.flv", "a"},
      {"library folder name with .flv inside",
       {},
       {"trip.flv.old"},
       "trip.flv.old",
       "trip.flv.old.flv",
       "trip.flv.old_1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TestContext fresh;
    const auto media = fresh.context.appDir;
    for (const auto& f : c.files) ASSERT_TRUE(fresh.files.write(media / f, "x").ok());
    for (const auto& d : c.folders) std::filesystem::create_directories(media / d);
    EXPECT_EQ(VideoList::freeVideoPath(fresh.files, media, c.name), media / c.expectedVideo);
    EXPECT_EQ(VideoList::freeFolderPath(fresh.files, media, c.name), media / c.expectedFolder);
  }
}

TEST_F(NamingTest, NameCannotLeaveTheMediaFolder) {
  for (const std::string name : {"../escape", "a/b", "..", "a\\b"}) {
    SCOPED_TRACE(name);
    const auto video = VideoList::freeVideoPath(test.files, media(), name);
    const auto folder = VideoList::freeFolderPath(test.files, media(), name);
    EXPECT_EQ(video.parent_path(), media());
    EXPECT_EQ(folder.parent_path(), media());
    EXPECT_NE(folder.filename(), "..");
  }
}

TEST_F(NamingTest, CaptureFolderTakesTheSmallestFreeNumber) {
  const auto tmp = media() / "tmp";
  EXPECT_EQ(VideoList::freeCaptureFolder(test.files, tmp), tmp / "tempCaptured_1");
  folder("tmp/tempCaptured_1");
  put("tmp/tempCaptured_3");  // a plain file also takes the name
  EXPECT_EQ(VideoList::freeCaptureFolder(test.files, tmp), tmp / "tempCaptured_2");
  folder("tmp/tempCaptured_2");
  EXPECT_EQ(VideoList::freeCaptureFolder(test.files, tmp), tmp / "tempCaptured_4");
}

TEST_F(NamingTest, BrokenSymlinkCountsAsTaken) {
  folder("");
  std::filesystem::create_symlink(media() / "nowhere", media() / "a.flv");
  EXPECT_EQ(VideoList::freeVideoPath(test.files, media(), "a"), media() / "a_1.flv");
}

TEST(CompanionPathTest, CutBeforeTheFirstFlvOfTheName) {
  const std::filesystem::path dir = "/storage/Kadrel";
  const struct {
    const char* video;
    const char* png;
    const char* xml;
  } cases[] = {
      {"sunset_2.flv", "sunset_2.png", "sunset_2.xml"},
      {"trip.flv.old.flv", "trip.png", "trip.xml"},
      {"x.flvx.flv", "x.png", "x.xml"},
      {"noext", "noext.png", "noext.xml"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.video);
    EXPECT_EQ(VideoList::companionPath(dir / c.video, ".png"), dir / c.png);
    EXPECT_EQ(VideoList::companionPath(dir / c.video, ".xml"), dir / c.xml);
  }
}

TEST(CompanionPathTest, FolderNamesAboveTheVideoAreNotCut) {
  const std::filesystem::path video = "/home/clips.flv/Kadrel/a.flv";
  EXPECT_EQ(VideoList::companionPath(video, ".png"), "/home/clips.flv/Kadrel/a.png");
}

}  // namespace
}  // namespace kadrel

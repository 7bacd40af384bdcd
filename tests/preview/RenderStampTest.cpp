#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "format/Png.h"
#include "preview/PreviewFixture.h"
#include "support/ScopedEnvironment.h"
#include "video/FlvTestFiles.h"

namespace kadrel {
namespace {

// 2027-01-03 01:02:03.250 UTC.
constexpr std::int64_t kMoment = 1798938123250;

class RenderStampTest : public PreviewFixture {
 protected:
  // Renders the same timed frames from memory and from files under the names given.
  void renderBoth(const std::string& memory, const std::string& disk) {
    std::vector<BitmapPtr> bitmaps;
    std::vector<std::filesystem::path> paths;
    for (int k = 0; k < 3; ++k) {
      auto frame = std::make_shared<Bitmap>(testing::patternFrame(320, 240, k));
      frame->setTakenAt(FrameTime{kMoment + k * 60000, 3600});
      paths.push_back(media("tmp/tempCaptured_1") /
                      ("capturedFrame" + std::to_string(k + 1) + ".png"));
      ASSERT_TRUE(files.write(paths.back(), png::encode(*frame)).ok());
      bitmaps.push_back(std::move(frame));
    }
    capture.captureArray = FrameList{{}, bitmaps};
    t.nav.push("PreviewView", captureData(capture.captureArray, "00:00:03", "memory"));
    t.loop.runUntilIdle();
    startRender(memory);
    t.loop.advance(3 * 1000.0 / 30 + 1);
    ASSERT_EQ(feedback(), "Rendering complete");
    t.nav.popToFirst();
    capture.captureArray = FrameList{paths, {}};
    t.nav.push("PreviewView", captureData(capture.captureArray, "00:00:03", "disk"));
    t.loop.runUntilIdle();
    startRender(disk);
    t.loop.runUntilIdle();
    ASSERT_EQ(feedback(), "Rendering complete");
    t.nav.popToFirst();
  }
  // Frame number of a video as FFmpeg decodes it.
  Bitmap decoded(const std::string& video, int number) {
    const auto frames = media(video + "-frames");
    if (!std::filesystem::exists(frames)) {
      std::filesystem::create_directories(frames);
      const auto run =
          testing::runCommand("ffmpeg -v error -i " + testing::quoted(media(video + ".flv")) + " " +
                              testing::quoted(frames / "%d.png") + " 2>&1");
      EXPECT_EQ(run.exitStatus, 0) << run.output;
    }
    const auto bytes = files.read(frames / (std::to_string(number) + ".png"));
    auto picture = bytes ? png::decode(*bytes) : Result<Bitmap>(bytes.status());
    EXPECT_TRUE(picture.ok()) << picture.error();
    return picture.ok() ? std::move(picture).value() : Bitmap();
  }

  ScopedEnvironment zone{"TZ", "UTC"};
};

TEST_F(RenderStampTest, TheStampSettingMarksVideosFromMemoryAndFromFilesAlikeInTheirCorner) {
  renderBoth("plainMemory", "plainDisk");
  context.settings->setValue("stamp", "%Y-%m-%d %H:%M");
  renderBoth("memory", "disk");
  EXPECT_EQ(files.read(media("memory.flv")).value_or("missing"),
            files.read(media("disk.flv")).value_or(""));
  for (int k = 1; k <= 3; ++k) {
    SCOPED_TRACE(k);
    const Bitmap plain = decoded("plainDisk", k);
    const Bitmap stamped = decoded("disk", k);
    ASSERT_EQ(plain.pixels().size(), stamped.pixels().size());
    int changed = 0, outside = 0, white = 0;
    for (int y = 0; y < 240; ++y) {
      for (int x = 0; x < 320; ++x) {
        if (plain.pixel(x, y) == stamped.pixel(x, y)) continue;
        ++changed;
        // 12 pixels of text, 6 from the bottom and right edges, in the right half.
        if (x < 160 || x >= 314 || y < 210 || y >= 234) ++outside;
        if ((stamped.pixel(x, y) & 0xFFFFFF) == 0xFFFFFF) ++white;
      }
    }
    EXPECT_EQ(outside, 0);
    EXPECT_GT(changed, 300);
    EXPECT_GT(white, 30);
  }
  // The captured frames themselves are left as they were.
  EXPECT_EQ(files.read(media("plainMemory.flv")).value_or("missing"),
            files.read(media("plainDisk.flv")).value_or(""));
  EXPECT_NE(files.read(media("plainDisk.flv")).value_or("missing"),
            files.read(media("disk.flv")).value_or(""));
}

}  // namespace
}  // namespace kadrel

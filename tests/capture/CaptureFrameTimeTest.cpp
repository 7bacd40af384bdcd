#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "capture/CaptureRig.h"
#include "format/Png.h"
#include "support/PngTimeChunks.h"
#include "support/ScopedEnvironment.h"
#include "support/VirtualWallClock.h"

namespace kadrel {
namespace {

using testing::readTimeChunks;

// 2027-01-03 01:02:03.250 UTC: 02:02:03 in Berlin.
constexpr std::int64_t kMoment = 1798938123250;

class CaptureFrameTimeTest : public ::testing::Test {
 protected:
  CaptureFrameTimeTest() { rig.capture.useWallClock(clock); }

  // The "Creation Time" of a frame file, read by another PNG reader.
  std::string creationTime(const std::filesystem::path& file) {
    return readTimeChunks(*rig.files.read(file)).creationTime();
  }

  ScopedEnvironment zone{"TZ", "Europe/Berlin"};
  CaptureRig rig;
  VirtualWallClock clock{rig.t.loop, kMoment};
};

TEST_F(CaptureFrameTimeTest, EachDiskFrameRecordsTheWallClockTimeOfItsGrab) {
  rig.deliver();
  rig.start({{"captureEvery", "2"}, {"limitMode", "frame"}, {"limitValue", "3"}});
  rig.t.loop.advance(1000);
  // The system's clock is set forward an hour between the first and second frame.
  clock.set(3600 * 1000);
  rig.t.loop.advance(5000);
  ASSERT_EQ(rig.capture.captureFrames, 3);
  EXPECT_EQ(creationTime(rig.frame(1, 1)), "2027-01-03T02:02:03.250+01:00");
  EXPECT_EQ(creationTime(rig.frame(1, 2)), "2027-01-03T03:02:05.250+01:00");
  EXPECT_EQ(creationTime(rig.frame(1, 3)), "2027-01-03T03:02:07.250+01:00");
  const auto utc = readTimeChunks(*rig.files.read(rig.frame(1, 3))).time;
  ASSERT_TRUE(utc);
  EXPECT_EQ(utc->hour, 2);
  EXPECT_EQ(utc->minute, 2);
  EXPECT_EQ(utc->second, 7);
}

TEST_F(CaptureFrameTimeTest, EachMemoryFrameKeepsItsTimeWithItsBitmap) {
  rig.deliver();
  rig.start({{"captureEvery", "5"},
             {"captureMethod", "memory"},
             {"limitMode", "frame"},
             {"limitValue", "2"}});
  rig.t.loop.advance(6000);
  const auto& bitmaps = rig.capture.captureArray.bitmaps;
  ASSERT_EQ(bitmaps.size(), 2u);
  ASSERT_TRUE(bitmaps[0]->takenAt());
  EXPECT_EQ(bitmaps[0]->takenAt()->text(), "2027-01-03T02:02:03.250+01:00");
  EXPECT_EQ(bitmaps[1]->takenAt()->text(), "2027-01-03T02:02:08.250+01:00");
}

TEST_F(CaptureFrameTimeTest, AResumedCaptureKeepsTheTimesOfItsFramesAndRecordsItsNewOnes) {
  rig.deliver();
  {
    // A run killed after two frames.
    Capture killed(rig.context, rig.cam);
    killed.useWallClock(clock);
    killed.startCaptureHandler(rig.settingsWith({{"captureEvery", "2"}}));
    rig.t.loop.advance(3000);
  }
  ASSERT_TRUE(std::filesystem::exists(rig.frame(1, 2)));
  // The next run starts a day later.
  clock.set(24 * 3600 * 1000);
  ASSERT_TRUE(rig.capture.resumeCaptureHandler(rig.folder(1)).ok());
  rig.t.loop.runUntilIdle();
  rig.capture.stopCaptureHandler();
  rig.t.loop.runUntilIdle();
  ASSERT_EQ(rig.capture.captureArray.files.size(), 3u);
  EXPECT_EQ(creationTime(rig.frame(1, 1)), "2027-01-03T02:02:03.250+01:00");
  EXPECT_EQ(creationTime(rig.frame(1, 2)), "2027-01-03T02:02:05.250+01:00");
  EXPECT_EQ(creationTime(rig.frame(1, 3)), "2027-01-04T02:02:06.250+01:00");
  // Our own reader finds the same time in the file.
  const auto picture = png::decode(*rig.files.read(rig.frame(1, 3)));
  ASSERT_TRUE(picture);
  EXPECT_EQ(picture->takenAt(), (FrameTime{kMoment + 24 * 3600 * 1000 + 3000, 3600}));
}

}  // namespace
}  // namespace kadrel

#include <gtest/gtest.h>

#include "Snapshot.h"
#include "platform/VideoPlayerFactory.h"
#include "video/FlvTestFiles.h"

namespace kadrel {
namespace {

// The player screen on a video our writer made, decoded by the real player: the first frame
// letterboxed above the controls overlay.
TEST(Snapshot, PlayerViewWithARealVideoAndItsOverlay) {
  SnapshotApp app;
  app.context.makeVideoPlayer = makeVideoPlayer;
  app.startToHome();
  std::vector<Bitmap> frames;
  for (int i = 0; i < 3; ++i) frames.push_back(testing::patternFrame(360, 240, i * 40));
  const auto video = app.context.appDir / "trip.flv";
  std::filesystem::create_directories(video.parent_path());
  ASSERT_TRUE(testing::writeVideo(video, frames, 360, 240, 10).ok());
  ScreenData data;
  data.videoURL = video.string();
  app.nav.push("PlayerView", data);
  app.loop.runUntilIdle();
  const Part* display = findOnStage(app.stage, "videoDisplay");
  ASSERT_TRUE(display && display->bitmap);
  EXPECT_TRUE(display->bitmap->pixels() == frames[0].pixels());
  EXPECT_EQ(findOnStage(app.stage, "durationTime")->text, "00:00");
  EXPECT_EQ(findOnStage(app.stage, "playVideoClipUI")->alpha, 1);
  const Part* back = findOnStage(app.stage, "backButton");
  ASSERT_NE(back, nullptr);
  EXPECT_LT(back->toStage({0, 0}).y, 20) << "at the top of the screen";
  Snapshot::writeAndCheck(app.stage, "PlayerView_video");
}

}  // namespace
}  // namespace kadrel

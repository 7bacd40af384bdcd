#include <gtest/gtest.h>

#include "Snapshot.h"
#include "format/Png.h"
#include "preview/Render.h"
#include "shell/Main.h"

namespace kadrel {
namespace {

// Screens in the states a user meets them in, reached the way a user reaches them.

TEST(FlowSnapshot, CaptureScreenWithItsPanelOpenAndWhileRecording) {
  SnapshotApp app;
  app.startToHome();
  ASSERT_TRUE(tap(app.stage, "newCaptureButton"));
  app.loop.advance(500);
  ASSERT_TRUE(tap(app.stage, "captureResolutionClip"));
  app.loop.advance(500);
  Snapshot::writeAndCheck(app.stage, "CaptureView_resolutionPanel");
  ASSERT_TRUE(tap(app.stage, "captureResolutionClip"));
  app.loop.advance(500);
  ASSERT_TRUE(tap(app.stage, "captureRecordClip"));
  app.loop.advance(12000);
  ASSERT_EQ(app.nav.activeName(), "CaptureView");
  Snapshot::writeAndCheck(app.stage, "CaptureView_recording");
}

TEST(FlowSnapshot, PreviewScreenIdleAndWhileRendering) {
  SnapshotApp app;
  app.startToHome();
  app.openPreview();
  app.loop.advance(500);
  Snapshot::writeAndCheck(app.stage, "PreviewView");

  ASSERT_TRUE(tap(app.stage, "filenameInput"));
  app.stage.typeText("sunset");
  app.stage.keyDown(KEY_ENTER);
  ASSERT_TRUE(tap(app.stage, "renderButton"));
  app.loop.advance(40);
  Snapshot::writeAndCheck(app.stage, "PreviewView_rendering");
}

TEST(FlowSnapshot, PreviewOfALibrarySequenceAndThePlayer) {
  SnapshotApp app;
  app.startToHome();
  const FrameList bitmaps = app.patternFrames(2);
  ScreenData data;
  const auto folder = app.context.appDir / "trip";
  for (std::size_t i = 0; i < bitmaps.bitmaps.size(); ++i) {
    const auto file = folder / ("capturedFrame" + std::to_string(i + 1) + ".png");
    ASSERT_TRUE(app.files.write(file, png::encode(*bitmaps.bitmaps[i])).ok());
    data.imagesArray.files.push_back(file);
  }
  data.captureMethod = "list";
  data.filename = "trip";
  app.nav.push("PreviewView", data);
  app.loop.advance(500);
  Snapshot::writeAndCheck(app.stage, "PreviewView_list");

  ASSERT_TRUE(
      app.files.write(app.context.appDir / "trip.png", png::encode(*bitmaps.bitmaps[0])).ok());
  ASSERT_TRUE(app.files.write(app.context.appDir / "trip.flv", "FLV").ok());
  ScreenData player;
  player.videoURL = (app.context.appDir / "trip.flv").string();
  app.nav.push("PlayerView", player);
  app.loop.advance(500);
  Snapshot::writeAndCheck(app.stage, "PlayerView");
}

}  // namespace
}  // namespace kadrel

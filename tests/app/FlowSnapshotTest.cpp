#include <gtest/gtest.h>

#include "Snapshot.h"
#include "format/LocalTime.h"
#include "format/Png.h"
#include "preview/Render.h"
#include "shell/Main.h"
#include "support/ScopedEnvironment.h"
#include "support/VirtualWallClock.h"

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

TEST(FlowSnapshot, SettingsWithASunWindowAndTheCaptureScreenWaitingForSunrise) {
  const ScopedEnvironment zone("TZ", "Europe/Madrid");
  SnapshotApp app;
  app.startToHome();
  Main& main = *app.app.main();
  auto settings = *main.settingsClass->settingsXML;
  settings.setValue("captureWindow", "sunrise-sunset");
  settings.setValue("location", "40.4168,-3.7038");
  settings.setValue("stamp", "%Y-%m-%d %H:%M");
  ASSERT_TRUE(main.settingsClass->saveSettings(settings.toString()).ok());
  app.nav.push("SettingsView");
  app.loop.advance(500);
  Snapshot::writeAndCheck(app.stage, "SettingsView_sunWindow");
  app.nav.popToFirst();
  app.loop.advance(500);

  // 03:00 on 4 June 2026 in Madrid.
  using namespace std::chrono_literals;
  const VirtualWallClock night(app.loop,
                               LocalTime::momentsAt(2026y / std::chrono::June / 4, 180).front() -
                                   static_cast<std::int64_t>(app.loop.now()));
  main.captureClass->useWallClock(night);
  ASSERT_TRUE(tap(app.stage, "newCaptureButton"));
  app.loop.advance(500);
  ASSERT_TRUE(tap(app.stage, "captureRecordClip"));
  app.loop.advance(2000);
  ASSERT_EQ(app.nav.activeName(), "CaptureView");
  EXPECT_EQ(findOnStage(app.stage, "captureNoticeClip")->get("itemText").text,
            "Waiting for the window: opens at 06:45");
  Snapshot::writeAndCheck(app.stage, "CaptureView_waitingForWindow");
  main.captureClass->stopCaptureHandler();
  app.loop.advance(500);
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

#include "preview/PreviewFixture.h"

namespace kadrel {
namespace {

class PreviewPlayback : public PreviewFixture {
 protected:
  Part& button(const std::string& name) { return view()->captureInfo->getSource().get(name); }
  bool playShown() {
    Part& play = button("playButton");
    Part& stop = button("stopButton");
    return play.alpha == 1 && play.touchable && stop.alpha == 0 && !stop.touchable;
  }
  void advanceTo(double time) { t.loop.advance(time - t.loop.now()); }
  std::uint32_t shownFileColour() {
    const Part* image = view()->camImage;
    return image && image->bitmap ? image->bitmap->pixel(0, 0) : 0;
  }
};

TEST_F(PreviewPlayback, MemoryFramesPlayOnePerPeriodAndEndOnFrameZero) {
  struct Case {
    int fps;
    std::size_t frames;
  };
  for (const Case c : {Case{5, 3}, Case{60, 4}, Case{30, 1}}) {
    SCOPED_TRACE("fps " + std::to_string(c.fps) + ", frames " + std::to_string(c.frames));
    PreviewView& screen = openMemory(c.frames);
    const auto& frames = capture.captureArray.bitmaps;
    screen.changeFPSHandler(c.fps);
    ASSERT_TRUE(tap(t.stage, "playButton"));
    EXPECT_EQ(feedback(), "Playing preview ...");
    EXPECT_FALSE(playShown());
    const double period = 1000.0 / c.fps;
    const double start = t.loop.now();
    for (std::size_t i = 0; i + 1 < c.frames; ++i) {
      const double due = start + (i + 1) * period;
      advanceTo(due - 0.01);
      EXPECT_EQ(preview.playFrame, static_cast<int>(i)) << "tick " << i << " came early";
      advanceTo(due + 0.001);
      EXPECT_EQ(screen.camBitmap->bitmap, frames[i]) << "frame " << i;
      EXPECT_EQ(preview.playFrame, static_cast<int>(i + 1));
    }
    advanceTo(start + c.frames * period + 0.001);
    EXPECT_EQ(screen.camBitmap->bitmap, frames[c.frames - 1]) << "the last frame waits for a paint";
    EXPECT_EQ(feedback(), "Playing complete");
    EXPECT_TRUE(playShown());
    EXPECT_FALSE(preview.playing());
    advanceTo(start + (c.frames + 2) * period + 0.001);
    EXPECT_EQ(screen.camBitmap->bitmap, frames[0]);
    t.nav.popToFirst();
    t.loop.runUntilIdle();
  }
}

TEST_F(PreviewPlayback, EveryFrameIsPaintedOnceInOrderAndTheDisplayKeepsUp) {
  constexpr std::size_t kFrames = 10;
  for (const char* method : {"memory", "disk"}) {
    for (const int fps : {5, 10, 30, 60}) {
      SCOPED_TRACE(std::string(method) + " at " + std::to_string(fps) + " fps");
      PreviewView& screen =
          method == std::string("memory") ? openMemory(kFrames) : openDisk(kFrames);
      t.loop.runUntilIdle();
      const double rateBefore = t.stage.frameRate();
      ASSERT_EQ(rateBefore, 30);
      screen.changeFPSHandler(fps);
      ASSERT_TRUE(tap(t.stage, "playButton"));
      EXPECT_GE(t.stage.frameRate(), fps) << "the display runs at least at the preview's rate";
      // What each display frame paints; subscribed last, as the window paints after the
      // display-frame notices.
      std::vector<std::uint32_t> painted;
      const TaskId sampler = t.loop.onFrame([&] {
        const Part* shown = screen.camBitmap ? screen.camBitmap : screen.camImage;
        const std::uint32_t colour = shown->bitmap->pixel(0, 0);
        if (painted.empty() || painted.back() != colour) painted.push_back(colour);
      });
      t.loop.advance(kFrames * 1000.0 / fps + 300);
      t.loop.cancel(sampler);
      EXPECT_FALSE(preview.playing());
      EXPECT_EQ(feedback(), "Playing complete");
      EXPECT_EQ(t.stage.frameRate(), rateBefore) << "the display rate is restored";

      std::vector<std::uint32_t> expected;
      for (std::size_t i = 0; i < kFrames; ++i) expected.push_back(colourOf(i));
      // A memory preview ends back on its first frame; a file preview keeps its last.
      if (method == std::string("memory")) expected.push_back(colourOf(0));
      EXPECT_EQ(painted, expected);
      t.nav.popToFirst();
      t.loop.runUntilIdle();
    }
  }
}

TEST_F(PreviewPlayback, LoopRunsUntilStoppedAndIsReadAtTheEndOfAPass) {
  PreviewView& screen = openMemory(3);
  const auto& frames = capture.captureArray.bitmaps;
  screen.changeFPSHandler(10);
  ASSERT_TRUE(tap(t.stage, "loopButton"));
  EXPECT_TRUE(screen._loop);
  ASSERT_TRUE(tap(t.stage, "playButton"));
  t.loop.advance(1000);  // three passes and a bit
  EXPECT_TRUE(preview.playing());
  EXPECT_EQ(screen.camBitmap->bitmap, frames[0]);

  // A rate chosen now waits for the next start; loop off ends the current pass.
  ASSERT_TRUE(tap(t.stage, "forthFrameButton"));
  ASSERT_TRUE(tap(t.stage, "loopButton"));
  t.loop.advance(100);
  EXPECT_EQ(screen.camBitmap->bitmap, frames[1]);
  t.loop.advance(99);
  EXPECT_EQ(screen.camBitmap->bitmap, frames[1]) << "the 60 fps choice changed a running play";
  t.loop.advance(101);
  EXPECT_EQ(feedback(), "Playing complete");
  EXPECT_FALSE(preview.playing());

  ASSERT_TRUE(tap(t.stage, "loopButton"));
  ASSERT_TRUE(tap(t.stage, "playButton"));
  t.loop.advance(16.67 * 2);
  EXPECT_EQ(screen.camBitmap->bitmap, frames[1]);
  ASSERT_TRUE(tap(t.stage, "stopButton"));
  EXPECT_EQ(screen.camBitmap->bitmap, frames[0]);
  EXPECT_EQ(feedback(), "");
  EXPECT_TRUE(playShown());
  t.loop.advance(500);
  EXPECT_EQ(screen.camBitmap->bitmap, frames[0]);
}

TEST_F(PreviewPlayback, FilesPlayOneDecodeAtATimeAndKeepTheLastFrame) {
  PreviewView& screen = openDisk(3, 90, 60);
  // The first file is shown at once, fitted to the preview area's width.
  EXPECT_EQ(shownFileColour(), colourOf(0));
  EXPECT_DOUBLE_EQ(screen.camImage->width, screen.previewContainer->width);
  EXPECT_DOUBLE_EQ(screen.camImage->height, screen.previewContainer->width * 60 / 90);
  screen.changeFPSHandler(10);
  ASSERT_TRUE(tap(t.stage, "playButton"));
  for (std::size_t i = 0; i < 3; ++i) {
    t.loop.advance(100);
    EXPECT_EQ(shownFileColour(), colourOf(i)) << "file " << i;
  }
  EXPECT_EQ(feedback(), "Playing complete");
  EXPECT_EQ(shownFileColour(), colourOf(2));
  EXPECT_TRUE(playShown());

  ASSERT_TRUE(tap(t.stage, "loopButton"));
  ASSERT_TRUE(tap(t.stage, "playButton"));
  t.loop.advance(400);
  EXPECT_EQ(shownFileColour(), colourOf(0)) << "the loop goes back to the first file";
  EXPECT_TRUE(preview.playing());
  ASSERT_TRUE(tap(t.stage, "stopButton"));
  t.loop.runUntilIdle();
}

TEST_F(PreviewPlayback, FilePlaybackPlaysTheListItWasGiven) {
  PreviewView& screen = openDisk(3);
  const auto& files = capture.captureArray.files;
  preview.setupFilePreviewView({files[2], files[1]});
  t.loop.runUntilIdle();
  EXPECT_EQ(shownFileColour(), colourOf(2));
  screen.changeFPSHandler(10);
  ASSERT_TRUE(tap(t.stage, "playButton"));
  t.loop.advance(100);
  EXPECT_EQ(shownFileColour(), colourOf(2));
  t.loop.advance(100);
  EXPECT_EQ(shownFileColour(), colourOf(1));
  EXPECT_EQ(feedback(), "Playing complete") << "the pass ran past the list given";
  EXPECT_TRUE(playShown());
  t.loop.advance(500);
  EXPECT_EQ(shownFileColour(), colourOf(1));
}

TEST_F(PreviewPlayback, StopDuringADecodeDropsTheLateFrame) {
  PreviewView& screen = openDisk(3);
  screen.changeFPSHandler(10);
  ASSERT_TRUE(tap(t.stage, "playButton"));
  t.loop.advance(100);
  ASSERT_EQ(shownFileColour(), colourOf(0));
  // The tick at 200 ms starts decoding file 2; stop comes before that decode is delivered.
  t.loop.delay(100, [this] { ASSERT_TRUE(tap(t.stage, "stopButton")); });
  t.loop.advance(100);
  EXPECT_EQ(shownFileColour(), colourOf(0));
  EXPECT_EQ(preview.playFrame, 0);
  EXPECT_FALSE(preview.playing());
  EXPECT_EQ(feedback(), "");

  // Stopped and started again while file 2 is being decoded: the old run's frame is dropped.
  ASSERT_TRUE(tap(t.stage, "playButton"));
  t.loop.advance(100);
  t.loop.delay(100, [this] {
    ASSERT_TRUE(tap(t.stage, "stopButton"));
    ASSERT_TRUE(tap(t.stage, "playButton"));
  });
  t.loop.advance(100);
  EXPECT_EQ(shownFileColour(), colourOf(0));
  EXPECT_EQ(preview.playFrame, 0);
  t.loop.advance(100);
  EXPECT_EQ(shownFileColour(), colourOf(0));
  EXPECT_EQ(preview.playFrame, 1);
  ASSERT_TRUE(tap(t.stage, "stopButton"));
}

TEST_F(PreviewPlayback, AnUndecodableFileStopsPlaybackAndIsNamed) {
  PreviewView& screen = openDisk(3);
  ASSERT_TRUE(files.write(capture.captureArray.files[1], "not a picture").ok());
  screen.changeFPSHandler(10);
  ASSERT_TRUE(tap(t.stage, "playButton"));
  t.loop.advance(200);
  EXPECT_NE(feedback().find("capturedFrame2.png"), std::string::npos) << feedback();
  EXPECT_FALSE(preview.playing());
  EXPECT_TRUE(playShown());
  EXPECT_EQ(shownFileColour(), colourOf(0));
  t.loop.advance(1000);
  EXPECT_EQ(shownFileColour(), colourOf(0));
}

TEST_F(PreviewPlayback, AnEmptyFrameListIsRefused) {
  for (const char* method : {"memory", "disk"}) {
    SCOPED_TRACE(method);
    t.nav.push("PreviewView", captureData({}, "00:00:00", method));
    t.loop.runUntilIdle();
    EXPECT_EQ(feedback(), "There are no frames to play");
    ASSERT_TRUE(tap(t.stage, "playButton"));
    t.loop.advance(1000);
    EXPECT_EQ(feedback(), "There are no frames to play");
    EXPECT_TRUE(playShown());
    EXPECT_FALSE(preview.playing());
    t.nav.popToFirst();
    t.loop.runUntilIdle();
  }
}

TEST_F(PreviewPlayback, LeavingTheScreenStopsPlayback) {
  openDisk(3);
  ASSERT_TRUE(tap(t.stage, "loopButton"));
  ASSERT_TRUE(tap(t.stage, "playButton"));
  t.loop.advance(200);
  ASSERT_TRUE(preview.playing());
  t.nav.popToFirst();
  t.loop.advance(1000);
  EXPECT_FALSE(preview.playing());
  EXPECT_EQ(preview.view(), nullptr);
}

TEST_F(PreviewPlayback, DisplayFramesTickOnlyWhileThePreviewPlays) {
  openMemory(3);
  t.loop.advance(3000);
  EXPECT_EQ(t.loop.frameSubscriptions(), 0u) << "the screen at rest";
  ASSERT_TRUE(tap(t.stage, "loopButton"));
  ASSERT_TRUE(tap(t.stage, "playButton"));
  t.loop.advance(500);
  EXPECT_EQ(t.loop.frameSubscriptions(), 1u);
  ASSERT_TRUE(tap(t.stage, "stopButton"));
  t.loop.advance(500);
  EXPECT_EQ(t.loop.frameSubscriptions(), 0u);
  EXPECT_EQ(t.loop.nextWakeMs(), std::nullopt);
}

}  // namespace
}  // namespace kadrel

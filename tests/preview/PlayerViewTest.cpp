#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "preview/PlayerView.h"
#include "support/TestApp.h"

namespace kadrel {
namespace {

constexpr double kFrameMs = 1000.0 / 30;

class PlayerViewTest : public ::testing::Test {
 protected:
  PlayerViewTest() {
    t.loop.setFrameRate(30);
    t.nav.registerScreen("VideoListView", [](const ScreenData& data) {
      return std::make_unique<Screen>("VideoListView", data);
    });
    t.nav.registerScreen("PlayerView", [this](const ScreenData& data) {
      return std::make_unique<PlayerView>(t.context, data);
    });
    t.nav.push("VideoListView");
    ScreenData data;
    data.videoURL = "/media/Kadrel/trip.flv";
    t.nav.push("PlayerView", data);
    t.loop.runUntilIdle();
  }

  PlayerView& view() { return static_cast<PlayerView&>(*t.nav.activeScreen()); }
  FakeVideoPlayer& player() { return *t.player; }
  Part& part(const char* name) { return view().playVideoClipUI->part(name); }
  bool shown(const char* button) {
    const Part& p = part(button);
    return p.alpha == 1 && p.touchable;
  }
  double overlayAlpha() { return view().playVideoClipUI->alpha; }
  double scroller() { return part("scrollerClip").y; }
  // The point of the marker's track at that fraction of its length.
  Point onTrack(double fraction) {
    return part("scrollerTrack").toStage({0, -215.5 + 428 * fraction});
  }

  TestContext t;
};

TEST_F(PlayerViewTest, TimesShowMinutesAndSecondsAndHoursFromOneHourOn) {
  struct Case {
    double seconds;
    const char* text;
  };
  for (const Case& c :
       {Case{0, "00:00"}, Case{59.9, "00:59"}, Case{60, "01:00"}, Case{75.6, "01:15"},
        Case{599.99, "09:59"}, Case{3599.9, "59:59"}, Case{3600, "01:00:00"},
        Case{3725, "01:02:05"}, Case{36000, "10:00:00"}, Case{360000, "100:00:00"},
        Case{-3, "00:00"}, Case{std::numeric_limits<double>::quiet_NaN(), "00:00"}}) {
    EXPECT_EQ(PlayerView::formatTime(c.seconds), c.text) << c.seconds;
  }
  // The screen writes both texts with it; the duration to the nearest second, as players do,
  // and the time at the end as the duration.
  player().finishLoading(3600);
  player().reportTime(59.9);
  EXPECT_EQ(part("durationTime").text, "01:00:00");
  EXPECT_EQ(part("currentTime").text, "00:59");
  for (const Case& c : {Case{10, "00:10"}, Case{9.9996, "00:10"}, Case{9.4, "00:09"},
                        Case{59.9, "01:00"}, Case{3599.6, "01:00:00"}, Case{0.3, "00:00"}}) {
    player().finishLoading(c.seconds);
    EXPECT_EQ(part("durationTime").text, c.text) << c.seconds;
    player().reachEnd();
    EXPECT_EQ(part("currentTime").text, c.text) << c.seconds;
  }
  player().finishLoading(9.9996);
  player().reportTime(9.9);
  EXPECT_EQ(part("currentTime").text, "00:09") << "before the end the time is cut";
}

TEST_F(PlayerViewTest, OpensTheVideoAndPlaysAndPausesWithTheButtons) {
  EXPECT_EQ(player().loaded, std::vector<std::filesystem::path>{"/media/Kadrel/trip.flv"});
  EXPECT_TRUE(shown("playButton"));
  EXPECT_FALSE(shown("pauseButton"));
  player().finishLoading(10);
  ASSERT_TRUE(tap(t.stage, "playButton"));
  EXPECT_EQ(player().calls, std::vector<std::string>{"play"});
  EXPECT_FALSE(shown("playButton"));
  EXPECT_TRUE(shown("pauseButton"));
  player().reportTime(4.2);
  ASSERT_TRUE(tap(t.stage, "pauseButton"));
  EXPECT_EQ(player().calls, (std::vector<std::string>{"play", "pause"}));
  EXPECT_DOUBLE_EQ(view().seekTime, 4.2);
  EXPECT_TRUE(shown("playButton"));
  EXPECT_FALSE(shown("pauseButton"));
}

TEST_F(PlayerViewTest, TheEndOfTheVideoShowsThePlayButtonAgain) {
  player().finishLoading(10);
  ASSERT_TRUE(tap(t.stage, "playButton"));
  player().reportTime(9.9);
  player().reachEnd();
  EXPECT_TRUE(shown("playButton"));
  EXPECT_FALSE(shown("pauseButton"));
  EXPECT_DOUBLE_EQ(view().seekTime, 0);
  EXPECT_DOUBLE_EQ(scroller(), 212.5);
  EXPECT_EQ(part("currentTime").text, "00:10");
}

TEST_F(PlayerViewTest, TheMarkerRunsAlongItsTrackFromLeftToRight) {
  player().finishLoading(8);
  EXPECT_DOUBLE_EQ(scroller(), -215.5);
  const double startX = part("scrollerClip").toStage({0, 0}).x;
  player().reportTime(2);
  EXPECT_DOUBLE_EQ(scroller(), -215.5 + 428 * 0.25);
  player().reportTime(8);
  EXPECT_DOUBLE_EQ(scroller(), 212.5);
  const Point end = part("scrollerClip").toStage({0, 0});
  EXPECT_NEAR(end.x - startX, 428, 1e-9) << "the track lies across the screen";
  EXPECT_GT(end.y, t.stage.height() - 170) << "in the overlay at the bottom";
}

TEST_F(PlayerViewTest, HoldingRewindNearTheStartStepsBelowZeroOnceAndSeeksThere) {
  player().finishLoading(10);
  ASSERT_TRUE(tap(t.stage, "playButton"));
  player().reportTime(0.25);
  ASSERT_TRUE(pressOn(t.stage, "rewindButton"));
  EXPECT_EQ(player().calls.back(), "pause");
  EXPECT_TRUE(shown("playButton"));
  t.loop.advance(kFrameMs * 10);
  EXPECT_NEAR(view().seekTime, -0.05, 1e-9) << "three steps, then none at or below 0";
  EXPECT_NEAR(scroller(), -215.5 + 428 * -0.05 / 10, 1e-9);
  EXPECT_EQ(part("currentTime").text, "00:00");
  releaseOn(t.stage, "backgroundClip");
  ASSERT_EQ(player().seeks.size(), 1u);
  EXPECT_NEAR(player().seeks[0], -0.05, 1e-9);
  EXPECT_EQ(player().calls.back(), "play");
  EXPECT_FALSE(shown("playButton"));
  EXPECT_TRUE(shown("pauseButton"));
  // Stepping and waiting for the release have ended.
  const double after = scroller();
  t.loop.advance(kFrameMs * 5);
  releaseOn(t.stage, "backgroundClip");
  EXPECT_DOUBLE_EQ(scroller(), after);
  EXPECT_EQ(player().seeks.size(), 1u);
}

TEST_F(PlayerViewTest, HoldingForwardMovesThreeSecondsASecondAndMayPassTheEnd) {
  player().finishLoading(20);
  player().reportTime(12);
  ASSERT_TRUE(pressOn(t.stage, "forwardButton"));
  t.loop.advance(1000);
  EXPECT_NEAR(view().seekTime, 15, 0.1 + 1e-9) << "30 display frames of 0.1 s";
  EXPECT_EQ(part("currentTime").text, "00:12") << "the texts stay while holding";
  t.loop.advance(2000);
  player().reportTime(0);  // what the player says while held does not stop the hold
  releaseOn(t.stage, "forwardButton");
  player().finishLoading(2);
  player().reportTime(1.85);
  ASSERT_TRUE(pressOn(t.stage, "forwardButton"));
  t.loop.advance(kFrameMs * 10);
  EXPECT_NEAR(view().seekTime, 2.05, 1e-9);
  releaseOn(t.stage, "forwardButton");
  EXPECT_NEAR(player().seeks.back(), 2.05, 1e-9);
}

TEST_F(PlayerViewTest, TheOverlayFadesOutFourSecondsAfterTheFingerIsLifted) {
  EXPECT_EQ(overlayAlpha(), 1) << "shown when the screen opens";
  t.loop.advance(20000);
  EXPECT_EQ(overlayAlpha(), 1) << "until a first touch ends";
  ASSERT_TRUE(pressOn(t.stage, "backgroundClip"));
  t.loop.advance(10000);
  EXPECT_EQ(overlayAlpha(), 1) << "a finger resting on the screen";
  releaseOn(t.stage, "backgroundClip");
  t.loop.advance(3999);
  EXPECT_EQ(overlayAlpha(), 1);
  t.loop.advance(1);
  t.loop.advance(300);
  EXPECT_EQ(overlayAlpha(), 0);

  // A touch on a hidden button shows the overlay and acts on the button.
  player().finishLoading(10);
  ASSERT_TRUE(tap(t.stage, "playButton"));
  EXPECT_EQ(player().calls.back(), "play");
  t.loop.advance(300);
  EXPECT_EQ(overlayAlpha(), 1);
  // A new press stops the timer of the last release.
  t.loop.advance(3000);
  ASSERT_TRUE(pressOn(t.stage, "backgroundClip"));
  t.loop.advance(3000);
  EXPECT_EQ(overlayAlpha(), 1);
  releaseOn(t.stage, "backgroundClip");
  t.loop.advance(4300);
  EXPECT_EQ(overlayAlpha(), 0);
}

// Both fades follow the sine ease-in-out curve over 0.25 s: at each display frame the opacity is
// (1 - cos(pi * elapsed / 250 ms)) / 2 of the way, from the press for a fade in and from 4000 ms
// after the release for a fade out.
TEST_F(PlayerViewTest, TheOverlayFadesAlongTheSineCurveInAQuarterSecond) {
  struct Fade {
    const char* name;
    double from, to;
  };
  for (const Fade& fade : {Fade{"out", 1, 0}, Fade{"in", 0, 1}}) {
    SCOPED_TRACE(fade.name);
    double start = 0;
    if (fade.to == 0) {
      ASSERT_TRUE(pressOn(t.stage, "backgroundClip"));
      releaseOn(t.stage, "backgroundClip");
      start = t.loop.now() + 4000;
      t.loop.advance(4000);
    } else {
      ASSERT_EQ(overlayAlpha(), 0);
      start = t.loop.now();
      ASSERT_TRUE(pressOn(t.stage, "backgroundClip"));
    }
    // Registered after the fade's own frame task, so it sees each frame's opacity.
    std::vector<std::pair<double, double>> frames;
    const TaskId watch =
        t.loop.onFrame([&] { frames.emplace_back(t.loop.now() - start, overlayAlpha()); });
    t.loop.advance(400);
    t.loop.cancel(watch);
    ASSERT_GE(frames.size(), 10u);
    int during = 0;
    for (const auto& [elapsedMs, alpha] : frames) {
      const double f = std::min(elapsedMs / 250, 1.0);
      if (f < 1) ++during;
      const double eased = (1 - std::cos(M_PI * f)) / 2;
      EXPECT_NEAR(alpha, fade.from + (fade.to - fade.from) * eased, 1e-9) << elapsedMs << " ms";
    }
    EXPECT_GE(during, 6) << "frames seen during the fade";
    if (fade.to == 1) releaseOn(t.stage, "backgroundClip");
  }
}

// A video that is loading or could not be opened does not play when asked: the pause button
// never stands for a video that does not play.
TEST_F(PlayerViewTest, ThePauseButtonShowsOnlyWhileTheVideoPlays) {
  ASSERT_TRUE(tap(t.stage, "playButton"));
  EXPECT_EQ(player().state(), PlayerState::Loading);
  EXPECT_TRUE(shown("playButton")) << "still loading";
  EXPECT_FALSE(shown("pauseButton"));
  player().failWith("The video /media/Kadrel/trip.flv cannot be played: it is not an FLV file");
  ASSERT_TRUE(tap(t.stage, "playButton"));
  EXPECT_TRUE(shown("playButton")) << "failed";
  ASSERT_TRUE(pressOn(t.stage, "forwardButton"));
  t.loop.advance(kFrameMs * 3);
  releaseOn(t.stage, "forwardButton");
  EXPECT_EQ(player().calls.back(), "play");
  EXPECT_TRUE(shown("playButton")) << "a hold released on a failed video";
  EXPECT_FALSE(shown("pauseButton"));

  player().finishLoading(10);
  ASSERT_TRUE(pressOn(t.stage, "rewindButton"));
  releaseOn(t.stage, "rewindButton");
  EXPECT_EQ(player().state(), PlayerState::Playing);
  EXPECT_TRUE(shown("pauseButton"));
  EXPECT_FALSE(shown("playButton"));
}

TEST_F(PlayerViewTest, SpacePlaysAndPausesAndTheArrowsSeekFiveSeconds) {
  player().finishLoading(20);
  t.stage.keyDown(KEY_SPACE);
  EXPECT_EQ(player().state(), PlayerState::Playing);
  EXPECT_TRUE(shown("pauseButton"));
  t.stage.keyDown(KEY_SPACE, KeyRepeat::Held);
  EXPECT_EQ(player().state(), PlayerState::Playing) << "a held Space does not toggle";
  player().reportTime(12);
  t.stage.keyDown(KEY_SPACE);
  EXPECT_EQ(player().state(), PlayerState::Paused);
  EXPECT_TRUE(shown("playButton"));

  struct Seek {
    double from;
    int key;
    double to;
  };
  for (const Seek& c : {Seek{12, KEY_RIGHT, 17}, Seek{12, KEY_LEFT, 7}, Seek{3, KEY_LEFT, 0},
                        Seek{17.5, KEY_RIGHT, 20}}) {
    player().reportTime(c.from);
    t.stage.keyDown(c.key);
    ASSERT_FALSE(player().seeks.empty());
    EXPECT_DOUBLE_EQ(player().seeks.back(), c.to) << c.from << " key " << c.key;
    EXPECT_DOUBLE_EQ(scroller(), -215.5 + 428 * c.to / 20);
  }
  EXPECT_EQ(player().state(), PlayerState::Paused) << "seeking does not start a paused video";
  t.stage.keyDown(KEY_SPACE);
  player().reportTime(4);
  t.stage.keyDown(KEY_RIGHT);
  EXPECT_DOUBLE_EQ(player().seeks.back(), 9);
  EXPECT_EQ(player().state(), PlayerState::Playing) << "nor stops a playing one";
  EXPECT_EQ(player().calls.back(), "seek");

  // A key shows a faded-out overlay, which fades out again 4 s later.
  t.loop.advance(300);
  ASSERT_TRUE(view().backKeyHandled());
  t.stage.keyDown(KEY_LEFT);
  t.loop.advance(300);
  EXPECT_EQ(overlayAlpha(), 1);
  t.loop.advance(4000);
  EXPECT_EQ(overlayAlpha(), 0);
}

TEST_F(PlayerViewTest, AClickOrADragOnTheTrackSeeksThere) {
  player().finishLoading(40);
  // A click at a quarter of a paused video: the marker and the time move there, the video stays
  // paused.
  t.stage.pointerDown(onTrack(0.25));
  t.stage.pointerUp(onTrack(0.25));
  ASSERT_EQ(player().seeks.size(), 1u);
  EXPECT_NEAR(player().seeks[0], 10, 1e-9);
  EXPECT_NEAR(scroller(), -215.5 + 107, 1e-9);
  EXPECT_EQ(part("currentTime").text, "00:10");
  EXPECT_EQ(player().state(), PlayerState::Ready);

  // A drag while playing: the video waits, the marker follows, the release seeks and plays on.
  ASSERT_TRUE(tap(t.stage, "playButton"));
  t.stage.pointerDown(onTrack(0.1));
  EXPECT_EQ(player().state(), PlayerState::Paused);
  t.stage.pointerMove(onTrack(0.5));
  EXPECT_NEAR(scroller(), -215.5 + 214, 1e-9);
  EXPECT_EQ(part("currentTime").text, "00:20");
  Point beyond = onTrack(1);
  beyond.x += 60;
  t.stage.pointerMove(beyond);
  EXPECT_NEAR(scroller(), 212.5, 1e-9) << "held at the track's end";
  t.stage.pointerMove(onTrack(0.75));
  EXPECT_EQ(player().seeks.size(), 1u) << "no seek before the release";
  t.stage.pointerUp(onTrack(0.75));
  ASSERT_EQ(player().seeks.size(), 2u);
  EXPECT_NEAR(player().seeks[1], 30, 1e-9);
  EXPECT_EQ(player().state(), PlayerState::Playing);
  EXPECT_TRUE(shown("pauseButton"));
  // The drag has ended.
  t.stage.pointerMove(onTrack(0.2));
  t.stage.pointerUp(onTrack(0.2));
  EXPECT_EQ(player().seeks.size(), 2u);
}

TEST_F(PlayerViewTest, TheBackButtonAtTheTopStopsTheVideoAndLeaves) {
  player().finishLoading(10);
  ASSERT_TRUE(tap(t.stage, "playButton"));
  Part& back = part("backButton");
  EXPECT_LT(back.toStage({0, back.height}).y, 110) << "at the top of the screen";
  EXPECT_LT(back.toStage({back.width, 0}).x, 110);
  // Hidden with the overlay, and still there to be touched.
  ASSERT_TRUE(view().backKeyHandled());
  bool destroyed = false;
  player().destroyed = &destroyed;
  ASSERT_TRUE(tap(t.stage, "backButton"));
  EXPECT_EQ(t.nav.activeName(), "VideoListView");
  EXPECT_EQ(player().calls.back(), "clear");
  t.loop.runUntilIdle();
  EXPECT_TRUE(destroyed);
}

TEST_F(PlayerViewTest, BackHidesTheOverlayFirstThenStopsAndLeaves) {
  player().finishLoading(10);
  ASSERT_TRUE(tap(t.stage, "playButton"));
  EXPECT_TRUE(view().backKeyHandled());
  EXPECT_EQ(overlayAlpha(), 0) << "at once";
  EXPECT_EQ(player().calls.back(), "play");
  EXPECT_FALSE(view().backKeyHandled()) << "the navigation leaves";
  EXPECT_EQ(player().calls.back(), "clear");

  // Also while it fades in or out: any opacity above 0 counts as shown.
  ASSERT_TRUE(tap(t.stage, "backgroundClip"));
  t.loop.advance(100);
  EXPECT_TRUE(view().backKeyHandled());
  t.loop.advance(500);
  EXPECT_EQ(overlayAlpha(), 0) << "the fade in was stopped";
}

TEST_F(PlayerViewTest, TheVideoFillsTheAreaAboveTheOverlayWithItsAspectKept) {
  struct Case {
    int width, height;
    double x, y, w, h;
  };
  // A 480 x 800 stage with a 170-high overlay leaves 480 x 630 above it.
  for (const Case& c : {Case{1080, 720, 0, 155, 480, 320}, Case{100, 420, 165, 0, 150, 630},
                        Case{48, 63, 0, 0, 480, 630}}) {
    player().show(std::make_shared<Bitmap>(c.width, c.height, true));
    const Part& display = *view().videoDisplay;
    EXPECT_DOUBLE_EQ(display.x, c.x) << c.width;
    EXPECT_DOUBLE_EQ(display.y, c.y) << c.width;
    EXPECT_DOUBLE_EQ(display.width, c.w) << c.width;
    EXPECT_DOUBLE_EQ(display.height, c.h) << c.width;
  }
  EXPECT_DOUBLE_EQ(view().playVideoClipUI->y, 630);
}

TEST_F(PlayerViewTest, AVideoThatCannotBePlayedSaysWhy) {
  player().failWith("The video /media/Kadrel/trip.flv cannot be played: it is not an FLV file");
  EXPECT_EQ(findOnStage(t.stage, "playerMessage")->text,
            "The video /media/Kadrel/trip.flv cannot be played: it is not an FLV file");
  EXPECT_TRUE(shown("playButton"));
}

TEST_F(PlayerViewTest, LeavingTheScreenEndsItsPlayer) {
  bool destroyed = false;
  player().destroyed = &destroyed;
  t.nav.pop();
  t.loop.runUntilIdle();
  EXPECT_TRUE(destroyed);
}

}  // namespace
}  // namespace kadrel

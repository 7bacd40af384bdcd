// Display-frame ticks run only while something on the stage moves: a tween or the live camera
// picture. At rest the loop has nothing to wake for (a laptop's battery).
#include <gtest/gtest.h>

#include "shell/KadrelApp.h"
#include "support/TestApp.h"
#include "ui/Tween.h"

namespace kadrel {
namespace {

struct HomeAtRest {
  HomeAtRest() {
    app.launch();
    // The splash, its fade and the home screen's tweens are over by then.
    test.loop.advance(7000);
  }

  TestContext test;
  KadrelApp app{test.context};
};

TEST(DisplayFrames, TheHomeScreenAtRestSubscribesNoTickAndNeverWakesTheLoop) {
  HomeAtRest home;
  ASSERT_EQ(home.test.nav.activeName(), "StartView");
  EXPECT_EQ(home.test.loop.frameSubscriptions(), 0u);
  EXPECT_EQ(home.test.loop.nextWakeMs(), std::nullopt);
}

TEST(DisplayFrames, ATweenTicksUntilItEnds) {
  HomeAtRest home;
  VirtualLoop& loop = home.test.loop;
  Part& part = home.test.stage.overlayLayer().add("fading");
  Tween::to(loop, part, TweenProperty::Alpha, 0, 0.5);
  EXPECT_EQ(loop.frameSubscriptions(), 1u);
  EXPECT_NEAR(loop.nextWakeMs().value_or(0) - loop.now(), 33.3, 0.1) << "30 frames a second";
  loop.advance(400);
  EXPECT_GT(part.alpha, 0);
  loop.advance(200);
  EXPECT_EQ(part.alpha, 0);
  EXPECT_EQ(loop.frameSubscriptions(), 0u);
  EXPECT_EQ(loop.nextWakeMs(), std::nullopt);
}

TEST(DisplayFrames, TheLiveCameraPictureTicksOnlyWhileItShows) {
  HomeAtRest home;
  ASSERT_TRUE(tap(home.test.stage, "newCaptureButton"));
  home.test.loop.advance(3000);
  ASSERT_EQ(home.test.nav.activeName(), "CaptureView");
  EXPECT_EQ(home.test.loop.frameSubscriptions(), 1u) << "the live picture";
  ASSERT_TRUE(home.test.loop.nextWakeMs());
  EXPECT_LE(*home.test.loop.nextWakeMs() - home.test.loop.now(), 33.4) << "30 frames a second";

  home.test.device.press(DeviceKey::Back);
  home.test.loop.advance(3000);
  ASSERT_EQ(home.test.nav.activeName(), "StartView");
  EXPECT_EQ(home.test.loop.frameSubscriptions(), 0u);
  EXPECT_EQ(home.test.loop.nextWakeMs(), std::nullopt);
}

}  // namespace
}  // namespace kadrel

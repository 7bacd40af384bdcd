/*
 * Drives the home screen of a fully launched app and checks what it shows and where its buttons
 * lead. A fixture prepares settings and configuration, launches the app and advances the test loop
 * until the home screen is active; the tests then tap parts by name on the stage and read back the
 * navigator, the opened links or the parts' state. Each test builds its own fixture, so nothing
 * carries over between them. Target screens must be registered with the navigator before a tap or
 * push opens them.
 */
#include <gtest/gtest.h>

#include "shell/KadrelApp.h"
#include "shell/Main.h"
#include "shell/StartView.h"
#include "support/TestApp.h"

namespace kadrel {
namespace {

// Adds no behaviour to Screen, so navigation can be checked by name without building the real
// target screens.
class NamedScreen : public Screen {
 public:
  NamedScreen(std::string name, const ScreenData& data) : Screen(std::move(name), data) {}
};

// Member order matters: app takes a reference to test.context, so test has to be constructed first
// and destroyed last.
struct HomeFixture {
  explicit HomeFixture(int height = 800, const std::string& storedSettings = {})
      : test(480, height) {
    // An empty string writes no settings file, which is the first-start case. A given one must be
    // on disk before launch.
    if (!storedSettings.empty()) {
      EXPECT_TRUE(
          test.files.write(test.context.paths.privateDir / "settings.xml", storedSettings).ok());
    }
    test.context.config.set(Config::kWebsiteUrl, "https://kadrel.example.org/app?x=1");
    app.launch();
    test.loop.advance(4500);
  }
  // The unchecked cast is valid only while the home screen is the active one, not after a push.
  StartView& home() { return *static_cast<StartView*>(test.nav.activeScreen()); }
  bool popUpShown() { return findOnStage(test.stage, "popUpVersionUI")->visible; }

  TestContext test;
  KadrelApp app{test.context};
};

TEST(StartView, ButtonsOpenTheirScreens) {
  HomeFixture home;
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"newCaptureButton", "CaptureView"},
      {"listButton", "VideoListView"},
      {"settingsButton", "SettingsView"},
      {"faqButton", "FaqView"}};
  for (const auto& [button, screen] : cases) {
    // The name is captured by value, so the factory doesn't depend on the loop's binding when it
    // runs later.
    home.test.nav.registerScreen(screen, [screen](const ScreenData& data) {
      return std::make_unique<NamedScreen>(screen, data);
    });
  }
  for (const auto& [button, screen] : cases) {
    EXPECT_TRUE(tap(home.test.stage, button)) << button;
    EXPECT_EQ(home.test.nav.activeName(), screen) << button;
    // Goes back to the home screen, whose buttons the next round taps.
    home.test.nav.popToFirst();
    home.test.loop.runUntilIdle();
  }
}

// The labels are texts over the buttons' pictures: dark on the lit face while a button is held.
TEST(StartView, ButtonLabelsAreTextsThatDarkenWhileTheirButtonIsHeld) {
  HomeFixture home;
  const std::pair<const char*, const char*> buttons[] = {{"newCaptureButton", "New capture"},
                                                         {"listButton", "Library"},
                                                         {"settingsButton", "Settings"},
                                                         {"faqButton", "FAQ"}};
  for (const auto& [name, label] : buttons) {
    Part& button = *findOnStage(home.test.stage, name);
    Part& text = button.get("label");
    EXPECT_EQ(text.text, label);
    EXPECT_EQ(text.textColor, 0xE8ECF2u) << name;
    home.test.stage.pointerDown(button.stageCentre());
    EXPECT_EQ(button.look, 2) << name;
    EXPECT_EQ(text.textColor, 0x10151Cu) << name;
    // Moving to the corner before the release ends the press away from the button; no target
    // screens are registered in this test.
    home.test.stage.pointerMove({0, 0});
    home.test.stage.pointerUp({0, 0});
    EXPECT_EQ(button.look, 1) << name;
    EXPECT_EQ(text.textColor, 0xE8ECF2u) << name;
  }
}

TEST(StartView, ShareLinksCarryTheSiteWithTheirEncodings) {
  HomeFixture home;
  const std::string encodedSite = "https%3A%2F%2Fkadrel.example.org%2Fapp%3Fx%3D1";
  tap(home.test.stage, "facebookButton");
  tap(home.test.stage, "tweetButton");
  tap(home.test.stage, "buzzButton");
  tap(home.test.stage, "websiteLink");
  // Stops the test here on a wrong count, since the lines below index the list.
  ASSERT_EQ(home.test.links.opened.size(), 4u);
  EXPECT_EQ(home.test.links.opened[0], "https://www.facebook.com/sharer.php?u=" + encodedSite);
  EXPECT_EQ(home.test.links.opened[1],
            "https://twitter.com/share?url=" + encodedSite +
                "&text=Capture%20astonishing%20%23time-lapse%20videos%20in%20your%20%23android%20"
                "device%20with%20Kadrel&counturl=" +
                encodedSite);
  // Unlike the two links above, this one carries the site address without percent-encoding.
  EXPECT_EQ(home.test.links.opened[2],
            "https://www.google.com/buzz/post?url=https://kadrel.example.org/app?x=1");
  EXPECT_EQ(home.test.links.opened[3], "https://kadrel.example.org/app?x=1");
}

TEST(StartView, WhatsNewPanelHiddenOnFirstStartAndToggledByItsButton) {
  HomeFixture home;
  EXPECT_FALSE(home.popUpShown());
  tap(home.test.stage, "whatsNewButton");
  EXPECT_TRUE(home.popUpShown());
  EXPECT_EQ(findOnStage(home.test.stage, "descText")->text,
            "\u2022 New 720P support \n\u2022 New upload sharing interface \n"
            "\u2022 Show temp files on captured list \n\u2022 Store YouTube credentials \n"
            "\u2022 Overall tweaks and bug fixes");
  const Part& panel = *findOnStage(home.test.stage, "popUpVersion");
  // The top byte of the fill is its alpha, so 0xFF means opaque. A look without a fill yields 0
  // and fails as well.
  EXPECT_EQ(panel.currentLook()->fill.value_or(0) >> 24, 0xFFu)
      << "the home screen shows through the panel";
  tap(home.test.stage, "popUpVersion");
  EXPECT_FALSE(home.popUpShown());
}

TEST(StartView, WhatsNewPanelShowsAgainOnEveryReturnAfterAReset) {
  // The stored version 1.0 differs from the application's 1.1.0, so the panel is already open
  // after launch.
  HomeFixture home(800, "<kadrel_prefs><version>1.0</version></kadrel_prefs>");
  EXPECT_TRUE(home.popUpShown());
  tap(home.test.stage, "popUpVersion");
  EXPECT_FALSE(home.popUpShown());
  home.test.nav.registerScreen("VideoListView", [](const ScreenData& data) {
    return std::make_unique<NamedScreen>("VideoListView", data);
  });
  // Dismissing the panel doesn't last: leaving the home screen and coming back opens it again.
  home.test.nav.push("VideoListView");
  home.test.nav.pop();
  EXPECT_TRUE(home.popUpShown());
}

TEST(StartView, LogoFitsShortDisplays) {
  struct Case {
    int height;
    double factor;
  };
  // Scaling starts between 787 and 786: at 787 the factor stays 1.0, at 786 it is 756 / 767, about
  // 0.986. At 700 it is 670 / 767, about 0.874, which puts the home text at about 231.5 instead of
  // 265.
  for (const Case c : {Case{700, (700 - 30) / 767.0}, Case{800, 1.0}, Case{787, 1.0},
                       Case{786, (786 - 30) / 767.0}}) {
    HomeFixture home(c.height);
    Part& logo = *findOnStage(home.test.stage, "logoHomeClip");
    EXPECT_DOUBLE_EQ(logo.scaleX, c.factor) << c.height;
    EXPECT_DOUBLE_EQ(findOnStage(home.test.stage, "homeTextClipUI")->y, 265 * c.factor);
    // Repeating the same size must give the same factor, so scaling may not build on the previous
    // result.
    home.test.stage.resize(480, c.height);
    EXPECT_DOUBLE_EQ(logo.scaleX, c.factor) << "second resize " << c.height;
  }
}

TEST(StartView, HomeTextFollowsAScaledLogoOnlyWhileTheScreenIsActive) {
  HomeFixture home;
  Settings& settings = *home.app.main()->settingsClass;
  const struct {
    int height;
    double homeTextTop;
  } cases[] = {{800, 265}, {700, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.height);
    // This second StartView is built directly and never handed to the navigator, so it isn't the
    // active screen. At height 700 its logo still scales, but its home text is at 0 rather than
    // the 231.5 or so of an active screen.
    StartView covered(home.test.context, settings, {});
    covered.layout(480, c.height);
    EXPECT_DOUBLE_EQ(covered.find("homeTextClipUI")->y, c.homeTextTop);
    EXPECT_DOUBLE_EQ(covered.find("logoHomeClip")->scaleX,
                     c.height == 800 ? 1.0 : (c.height - 30) / 767.0);
  }
}

TEST(StartView, VersionLabelIsTheApplicationsLabel) {
  HomeFixture home;
  EXPECT_EQ(home.home().getAppVersion(), "1.1.0");
  EXPECT_EQ(findOnStage(home.test.stage, "versionLabel")->text, "1.1.0");
}

}  // namespace
}  // namespace kadrel

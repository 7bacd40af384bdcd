// A whole tweet from the share screen with the real browser walking the provider's pages, which
// a local server plays.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QRasterWindow>

#include "QtWebViews.h"
#include "ShareStand.h"
#include "SocialServers.h"
#include "platform/curl/CurlHttpClient.h"
#include "support/TestApp.h"
#include "webview/BrowserTestSupport.h"

namespace kadrel {
namespace {

class RealBrowserTweet : public testing::Test {
 protected:
  void SetUp() override {
    if (const auto why = noBrowserScreens()) GTEST_SKIP() << *why;
    Config& config = t.context.config;
    config.set(Config::kTwitterOAuth, servers.base());
    config.set(Config::kTwitterApi, servers.base());
    config.set(Config::kTwitterConsumerKey, SocialServers::kConsumerKey);
    config.set(Config::kTwitterConsumerSecret, SocialServers::kConsumerSecret);
    t.context.http = &http;
    t.context.makeWebView = views.factory();
    standShareScreen(t, share);
    window.resize(480, 800);
    window.show();
  }

  // Runs Qt's events and the loop's work until the condition holds.
  bool runUntil(const std::function<bool()>& condition) {
    return runQtUntil([&] {
      t.loop.runUntilIdle();
      return condition();
    });
  }
  std::string feedback() { return findOnStage(t.stage, "feedback")->text; }

  SocialServers servers;
  TestContext t;
  CurlHttpClient http{t.loop};
  Share share{t.context};
  QRasterWindow window;
  QtWebViews views{window, t.stage};
};

TEST_F(RealBrowserTweet, TheBrowserFollowsTheProviderToTheVerifierAndTheTweetIsPosted) {
  t.nav.push("ShareView",
             uploadedVideo("https://watch.example/watch?v=Qm3xTl9", "Harbour at dawn"));
  t.loop.runUntilIdle();

  ASSERT_TRUE(tap(t.stage, "twitterButton"));
  ASSERT_EQ(feedback(), "Requesting authorization to post a Tweet ...") << views.problem();
  ASSERT_TRUE(runUntil([&] { return !servers.receivedAt("/1.1/statuses/update.json").empty(); }))
      << "feedback: " << feedback() << "; refusals: " << testing::PrintToString(servers.refusals());
  ASSERT_TRUE(runUntil([&] {
    return feedback() == "Tweet was successful posted, thank you for sharing";
  })) << feedback();
  EXPECT_EQ(servers.receivedAt("/1.1/statuses/update.json").front().fields.at("status"),
            "Watch this awesome time-lapse video that I've captured in "
            "https://watch.example/watch?v=Qm3xTl9");
  EXPECT_EQ(servers.receivedAt("/login").size(), 1u);
  EXPECT_EQ(servers.receivedAt("/oauth/access_token").size(), 1u);
  EXPECT_TRUE(servers.refusals().empty()) << testing::PrintToString(servers.refusals());
  EXPECT_FALSE(findOnStage(t.stage, "popUpStageView")->visible);
  for (const QWindow* browser : window.findChildren<QWindow*>()) {
    EXPECT_FALSE(browser->isVisible());
  }
}

}  // namespace
}  // namespace kadrel

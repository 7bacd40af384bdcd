// A whole tweet from the share screen with the real browser walking the provider's pages, which
// a local server plays.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QRasterWindow>

#include "QtWebViews.h"
#include "SocialServers.h"
#include "platform/curl/CurlHttpClient.h"
#include "share/Share.h"
#include "share/ShareView.h"
#include "support/TestApp.h"

namespace kadrel {
namespace {

class RealBrowserTweet : public testing::Test {
 protected:
  void SetUp() override {
    if (QGuiApplication::platformName() != "xcb") {
      GTEST_SKIP() << "Qt WebEngine needs a window system with screens; this run has \""
                   << QGuiApplication::platformName().toStdString()
                   << "\" (run under xvfb-run with QT_QPA_PLATFORM=xcb)";
    }
    Config& config = t.context.config;
    config.set(Config::kTwitterOAuth, servers.base());
    config.set(Config::kTwitterApi, servers.base());
    config.set(Config::kTwitterConsumerKey, SocialServers::kConsumerKey);
    config.set(Config::kTwitterConsumerSecret, SocialServers::kConsumerSecret);
    t.context.http = &http;
    t.context.makeWebView = views.factory();
    t.nav.registerScreen("StartView", [](const ScreenData& data) {
      return std::make_unique<Screen>("StartView", data);
    });
    t.nav.registerScreen("ShareView", [this](const ScreenData& data) {
      return std::make_unique<ShareView>(t.context, share, data);
    });
    share.initSharing();
    t.nav.push("StartView");
    window.resize(480, 800);
    window.show();
  }

  // Runs Qt's events and the loop's work until the condition holds; false when a minute went
  // by first, which only turns a hang into a failure.
  bool runUntil(const std::function<bool()>& condition) {
    QElapsedTimer clock;
    clock.start();
    for (;;) {
      t.loop.runUntilIdle();
      if (condition()) return true;
      if (clock.elapsed() > 60000) return false;
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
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
  auto descriptor = std::make_shared<XmlRecord>(*XmlRecord::parse("<KadrelDescriptor/>"));
  descriptor->setValue("uploadinfo/title", "Harbour at dawn");
  descriptor->setValue("uploadinfo/url", "https://watch.example/watch?v=Qm3xTl9");
  ScreenData data;
  data.xmlInfo = descriptor;
  t.nav.push("ShareView", data);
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

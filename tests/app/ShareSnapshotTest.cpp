#include <gtest/gtest.h>

#include "Snapshot.h"
#include "share/ShareStand.h"
#include "share/ShareView.h"
#include "support/FakeWebView.h"

namespace kadrel {
namespace {

// Answers the shortener proxy at once with a short address; other services never answer, so an
// authorization stays open.
class ShortenerStandIn : public HttpClient {
 public:
  explicit ShortenerStandIn(EventLoop& loop) : loop_(loop) {}
  void send(HttpRequest request, Done done) override {
    if (request.url.find("googleUrlShortenerProxy.php") == std::string::npos) return;
    loop_.post([done] { done(HttpAnswer::response(200, "http://goo.gl/Kd7x")); });
  }

 private:
  EventLoop& loop_;
};

// The share screen as opened, with the short address switched in, with the authorization panel
// open, and after a post.
class ShareSnapshot : public testing::Test {
 protected:
  ShareSnapshot() {
    app.context.http = &http;
    app.context.makeWebView = webViews.factory();
    app.context.config.set(Config::kGoogleApiKey, "AIzaSyD-0123456789abcdefghijklmnopqrst_");
    app.context.config.set(Config::kFacebookAppId, "123456789012345");
    app.context.config.set(Config::kTwitterConsumerKey, "cK7dQ2mX9pL4vR8sT1wZa");
    app.context.config.set(Config::kTwitterConsumerSecret,
                           "sEcRet43lettersAndDigits0123456789abcdefghi");
    app.startToHome();
    app.nav.push("ShareView",
                 uploadedVideo("https://watch.example/watch?v=Qm3xTl9", "Harbour at dawn",
                               "Boats leaving, twenty minutes in thirty seconds"));
    app.loop.advance(500);
  }
  ShareView& view() { return dynamic_cast<ShareView&>(*app.nav.activeScreen()); }
  void tapPart(const std::string& name) {
    ASSERT_TRUE(tap(app.stage, name));
    app.loop.advance(100);
  }

  FakeWebViews webViews;
  SnapshotApp app;
  ShortenerStandIn http{app.loop};
};

TEST_F(ShareSnapshot, AsOpened) {
  ASSERT_EQ(app.nav.activeName(), "ShareView");
  Snapshot::writeAndCheck(app.stage, "ShareView_opened");
}

TEST_F(ShareSnapshot, TheShortAddressSwitchedIn) {
  tapPart("shortURLClip");
  ASSERT_EQ(findOnStage(app.stage, "inputField")->text, "http://goo.gl/Kd7x");
  Snapshot::writeAndCheck(app.stage, "ShareView_shortAddress");
}

TEST_F(ShareSnapshot, TheAuthorizationPanelOpen) {
  tapPart("twitterButton");
  ASSERT_TRUE(findOnStage(app.stage, "popUpStageView")->visible);
  Snapshot::writeAndCheck(app.stage, "ShareView_authorization");
}

TEST_F(ShareSnapshot, AfterAPost) {
  view().markShared(ShareService::Facebook);
  view().setFeedback("Your message was successful posted, thank you for sharing");
  app.loop.advance(100);
  Snapshot::writeAndCheck(app.stage, "ShareView_posted");
}

}  // namespace
}  // namespace kadrel

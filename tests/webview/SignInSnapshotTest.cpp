// The share screen in the application's window with the sign-in panel open and the provider's
// page in the real browser, written to build/snapshots for reviewers.
#include <gtest/gtest.h>
#include <httplib.h>

#include <QScreen>

#include "MainWindow.h"
#include "QtEventLoop.h"
#include "QtWebViews.h"
#include "Snapshot.h"
#include "platform/curl/CurlHttpClient.h"
#include "share/ShareStand.h"
#include "webview/BrowserTestSupport.h"

namespace kadrel {
namespace {

const QColor kPageHeader(0x1d, 0xa1, 0xf2);

// The provider's request token and a sign-in page with a coloured header.
void signInPages(httplib::Server& server, const std::string&) {
  server.Get("/oauth/request_token", [](const httplib::Request&, httplib::Response& response) {
    response.set_content("oauth_token=req1&oauth_token_secret=sec1", "text/plain");
  });
  server.Get("/oauth/authorize", [](const httplib::Request&, httplib::Response& response) {
    response.set_content(
        "<html><body style='margin:0;font-family:sans-serif;background:#f5f8fa'>"
        "<div style='background:#1da1f2;color:white;padding:14px;font-size:22px;height:60px'>"
        "Sign in to post</div><div style='padding:18px'>"
        "<p>Authorize <b>Kadrel</b> to use your account?</p>"
        "<p><input placeholder='Username' style='width:90%;padding:8px'></p>"
        "<p><input type=password placeholder='Password' style='width:90%;padding:8px'></p>"
        "</div></body></html>",
        "text/html");
  });
}

TEST(SignInSnapshot, TheShareScreenWithTheProvidersPageInTheOpenPanel) {
  if (const auto why = noBrowserScreens()) GTEST_SKIP() << *why;
  LocalSite pages(signInPages);
  SnapshotApp app;
  QtEventLoop displayLoop;
  ArtworkLibrary artwork;
  MainWindow window(displayLoop, app.stage, artwork);
  QtWebViews views(window, app.stage);
  CurlHttpClient http(app.loop);
  app.context.http = &http;
  app.context.makeWebView = views.factory();
  app.context.config.set(Config::kTwitterOAuth, pages.base());
  app.context.config.set(Config::kTwitterConsumerKey, "cK7dQ2mX9pL4vR8sT1wZa");
  app.context.config.set(Config::kTwitterConsumerSecret,
                         "sEcRet43lettersAndDigits0123456789abcdefghi");
  window.setPosition(0, 0);
  window.show();
  app.startToHome();
  app.nav.push("ShareView",
               uploadedVideo("https://watch.example/watch?v=Qm3xTl9", "Harbour at dawn",
                             "Boats leaving, twenty minutes in thirty seconds"));
  app.loop.advance(500);
  ASSERT_TRUE(tap(app.stage, "twitterButton"));
  app.loop.advance(100);

  // The page's header lies at the top of the web view's rectangle (x 10, y 115).
  QImage shown;
  ASSERT_TRUE(runQtUntil([&] {
    app.loop.runUntilIdle();
    shown = window.screen()->grabWindow(0, window.x(), window.y(), 480, 800).toImage();
    return shown.pixelColor(240, 140) == kPageHeader;
  })) << "the page never showed; "
      << views.problem();
  EXPECT_NE(shown.pixelColor(240, 60), kPageHeader) << "the title bar is the application's own";
  expectPicture(Snapshot::save(shown, "ShareView_signInBrowser"), app.stage);
}

}  // namespace
}  // namespace kadrel

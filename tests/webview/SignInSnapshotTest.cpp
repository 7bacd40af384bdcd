// The share screen in the application's window with the sign-in panel open and the provider's
// page in the real browser, written to build/snapshots for reviewers.
#include <gtest/gtest.h>
#include <httplib.h>

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QScreen>

#include "MainWindow.h"
#include "QtEventLoop.h"
#include "QtWebViews.h"
#include "Snapshot.h"
#include "platform/curl/CurlHttpClient.h"
#include "support/ServingThread.h"

namespace kadrel {
namespace {

const QColor kPageHeader(0x1d, 0xa1, 0xf2);

// The provider's request token and a sign-in page with a coloured header.
class SignInPages {
 public:
  SignInPages() {
    server_.Get("/oauth/request_token", [](const httplib::Request&, httplib::Response& response) {
      response.set_content("oauth_token=req1&oauth_token_secret=sec1", "text/plain");
    });
    server_.Get("/oauth/authorize", [](const httplib::Request&, httplib::Response& response) {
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
    const int port = server_.bind_to_any_port("127.0.0.1");
    EXPECT_GT(port, 0);
    base_ = "http://127.0.0.1:" + std::to_string(port) + "/";
    thread_ = std::make_unique<ServingThread>([this] { server_.listen_after_bind(); },
                                              [this] { return server_.is_running(); },
                                              [this] { server_.stop(); });
  }
  const std::string& base() const { return base_; }

 private:
  httplib::Server server_;
  std::string base_;
  std::unique_ptr<ServingThread> thread_;
};

TEST(SignInSnapshot, TheShareScreenWithTheProvidersPageInTheOpenPanel) {
  if (QGuiApplication::platformName() != "xcb") {
    GTEST_SKIP() << "Qt WebEngine needs a window system with screens; this run has \""
                 << QGuiApplication::platformName().toStdString()
                 << "\" (run under xvfb-run with QT_QPA_PLATFORM=xcb)";
  }
  SignInPages pages;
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
  auto descriptor = std::make_shared<XmlRecord>(*XmlRecord::parse("<KadrelDescriptor/>"));
  descriptor->setValue("uploadinfo/title", "Harbour at dawn");
  descriptor->setValue("uploadinfo/description", "Boats leaving, twenty minutes in thirty seconds");
  descriptor->setValue("uploadinfo/url", "https://watch.example/watch?v=Qm3xTl9");
  ScreenData data;
  data.xmlInfo = descriptor;
  app.nav.push("ShareView", data);
  app.loop.advance(500);
  ASSERT_TRUE(tap(app.stage, "twitterButton"));
  app.loop.advance(100);

  // The page's header lies at the top of the web view's rectangle (x 10, y 115).
  QImage shown;
  QElapsedTimer clock;
  clock.start();
  while (shown.isNull() || shown.pixelColor(240, 140) != kPageHeader) {
    ASSERT_LT(clock.elapsed(), 60000) << "the page never showed; " << views.problem();
    app.loop.runUntilIdle();
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    shown = window.screen()->grabWindow(0, window.x(), window.y(), 480, 800).toImage();
  }
  EXPECT_NE(shown.pixelColor(240, 60), kPageHeader) << "the title bar is the application's own";
  expectPicture(Snapshot::save(shown, "ShareView_signInBrowser"), app.stage);
}

}  // namespace
}  // namespace kadrel

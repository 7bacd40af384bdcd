#include <gtest/gtest.h>

#include <QRasterWindow>
#include <vector>

#include "QtWebViews.h"
#include "Snapshot.h"
#include "share/ShareStand.h"
#include "support/TestApp.h"

namespace kadrel {
namespace {

// Takes requests and never answers: the share screen needs a client to offer sign-in at all.
class SilentHttp : public HttpClient {
 public:
  void send(HttpRequest, Done) override {}
};

// Where the window system or the install cannot give a browser, no view is made, the reason is
// kept, and the share screen's sign-in buttons say so instead of opening a panel.
TEST(QtWebViews, WithoutABrowserTheShareButtonsSaySignInIsNotAvailable) {
  TempDir noPlugin;
  struct Case {
    QString platform;
    std::vector<std::filesystem::path> pluginFolders;
    std::string problem;
  };
  for (const Case& c : {
           Case{"offscreen", {}, "the window system \"offscreen\" shows no browser windows"},
           Case{"minimal", {}, "the window system \"minimal\" shows no browser windows"},
           Case{"xcb",
                {noPlugin.path()},
                "Sign-in is not installed: no kadrel-webview-webengine.so in " +
                    noPlugin.path().string() + " (set KADREL_PLUGIN_DIR to its folder)"},
       }) {
    SCOPED_TRACE(c.platform.toStdString());
    SnapshotApp app;
    QRasterWindow window;
    QtWebViews views(window, app.stage, c.pluginFolders, c.platform);
    SilentHttp http;
    app.context.http = &http;
    app.context.makeWebView = views.factory();
    app.context.config.set(Config::kTwitterConsumerKey, "cK7dQ2mX9pL4vR8sT1wZa");
    app.context.config.set(Config::kTwitterConsumerSecret,
                           "sEcRet43lettersAndDigits0123456789abcdefghi");
    app.context.config.set(Config::kFacebookAppId, "123456789012345");
    app.startToHome();
    app.nav.push("ShareView", uploadedVideo("https://watch.example/watch?v=Qm3xTl9"));
    app.loop.advance(500);

    for (const char* button : {"twitterButton", "facebookButton"}) {
      ASSERT_TRUE(tap(app.stage, button));
      EXPECT_EQ(findOnStage(app.stage, "feedback")->text,
                "Sign-in is not available on this computer");
      EXPECT_FALSE(findOnStage(app.stage, "popUpStageView")->visible);
    }
    EXPECT_EQ(views.problem(), c.problem);
    EXPECT_TRUE(window.findChildren<QWindow*>().isEmpty());
  }
}

}  // namespace
}  // namespace kadrel

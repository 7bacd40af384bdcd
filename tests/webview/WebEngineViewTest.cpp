#include <gtest/gtest.h>
#include <httplib.h>

#include <QGuiApplication>
#include <QKeyEvent>
#include <QRasterWindow>
#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

#include "QtWebViews.h"
#include "support/TestApp.h"
#include "ui/Stage.h"
#include "webview/BrowserTestSupport.h"

// Rectangles in failure messages.
void PrintTo(const QRect& rect, std::ostream* out) {
  *out << rect.x() << "," << rect.y() << " " << rect.width() << "x" << rect.height();
}

namespace kadrel {
namespace {

// A local site whose start page redirects (302) to a page that moves on by script to an
// address carrying a verifier, as a sign-in does.
void redirectingSite(httplib::Server& server, const std::string& base) {
  server.Get("/start", [base](const httplib::Request&, httplib::Response& response) {
    response.set_redirect(base + "landing");
  });
  server.Get("/landing", [](const httplib::Request&, httplib::Response& response) {
    response.set_content(
        "<html><body>Signing in<script>"
        "setTimeout(function(){location.href='/done?oauth_verifier=v1'},10)</script></body></"
        "html>",
        "text/html");
  });
  server.Get("/done", [](const httplib::Request&, httplib::Response& response) {
    response.set_content("<html><body>Done</body></html>", "text/html");
  });
}

// The native child windows of a window: the browsers placed in it.
QList<QWindow*> childWindows(const QWindow& window) {
  return window.findChildren<QWindow*>();
}

// The application's window: it records the keys it is given.
class KeyWindow : public QRasterWindow {
 public:
  std::vector<int> pressed;

 protected:
  void keyPressEvent(QKeyEvent* event) override { pressed.push_back(event->key()); }
};

void releaseDisposedWindows() {
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

class WebEngineView : public testing::Test {
 protected:
  void SetUp() override {
    if (const auto why = noBrowserScreens()) GTEST_SKIP() << *why;
    // The stage at twice its size: a stage rectangle lands at twice its place and size.
    window.resize(960, 1600);
    window.show();
  }

  // A view of the real plugin with its notices recorded.
  std::unique_ptr<WebView> makeView() {
    std::unique_ptr<WebView> view = views.make();
    if (!view) return view;
    view->onAddressChange = [this](const std::string& address) { addresses.push_back(address); };
    view->onFailure = [this](const std::string& reason) { failures.push_back(reason); };
    return view;
  }

  VirtualLoop loop;
  Stage stage{loop, 480, 800};
  KeyWindow window;
  QtWebViews views{window, stage};
  std::vector<std::string> addresses;
  std::vector<std::string> failures;
};

TEST_F(WebEngineView, ReportsEveryAddressOfARedirectingSignIn) {
  LocalSite site{redirectingSite};
  std::unique_ptr<WebView> view = makeView();
  ASSERT_TRUE(view) << views.problem();
  view->setStageRect({10, 115, 460, 625});
  view->loadUrl(site.base() + "start");

  const std::string done = site.base() + "done?oauth_verifier=v1";
  ASSERT_TRUE(runQtUntil([&] { return !addresses.empty() && addresses.back() == done; }))
      << "addresses so far: " << testing::PrintToString(addresses)
      << " failures: " << testing::PrintToString(failures);
  EXPECT_NE(std::find(addresses.begin(), addresses.end(), site.base() + "landing"), addresses.end())
      << testing::PrintToString(addresses);
  EXPECT_EQ(view->location(), done);
  EXPECT_TRUE(failures.empty()) << testing::PrintToString(failures);
}

TEST_F(WebEngineView, LiesOverItsStageRectangleThroughTheWindowsScaling) {
  std::unique_ptr<WebView> view = makeView();
  ASSERT_TRUE(view) << views.problem();
  view->setStageRect({10, 115, 460, 400});
  ASSERT_EQ(childWindows(window).size(), 1u);
  QWindow& browser = *childWindows(window).front();
  EXPECT_TRUE(browser.isVisible());
  EXPECT_EQ(browser.geometry(), QRect(20, 230, 920, 800));

  // Wider than the stage: the stage is 1.25 times its size (1000 / 800), centred from x 200;
  // the view covers the pixels that its rectangle (212.5, 143.75, 575 x 500) touches.
  window.resize(1000, 1000);
  const QRect resized(212, 143, 576, 501);
  EXPECT_TRUE(runQtUntil([&] { return browser.geometry() == resized; }))
      << testing::PrintToString(browser.geometry());
}

TEST_F(WebEngineView, EscapeOnThePageIsTheApplicationsBackKey) {
  std::unique_ptr<WebView> view = makeView();
  ASSERT_TRUE(view) << views.problem();
  view->setStageRect({10, 115, 460, 625});
  ASSERT_EQ(childWindows(window).size(), 1u);
  for (const int key : {Qt::Key_A, Qt::Key_Escape}) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QCoreApplication::sendEvent(childWindows(window).front(), &press);
  }
  EXPECT_EQ(window.pressed, std::vector<int>{Qt::Key_Escape});
}

TEST_F(WebEngineView, DisposedOfFromItsOwnAddressNoticeItLeavesTheWindow) {
  LocalSite site{redirectingSite};
  std::unique_ptr<WebView> view = makeView();
  ASSERT_TRUE(view) << views.problem();
  view->onAddressChange = [&](const std::string& address) {
    addresses.push_back(address);
    view.reset();
  };
  view->setStageRect({10, 115, 460, 625});
  view->loadUrl(site.base() + "landing");
  ASSERT_TRUE(runQtUntil([&] { return !view; }));
  EXPECT_EQ(addresses, std::vector<std::string>{site.base() + "landing"});
  ASSERT_EQ(childWindows(window).size(), 1u);
  EXPECT_FALSE(childWindows(window).front()->isVisible());
  releaseDisposedWindows();
  EXPECT_TRUE(childWindows(window).empty());
}

TEST_F(WebEngineView, APageProcessThatDiesIsAFailureAndNoFurtherViewIsMade) {
  std::unique_ptr<WebView> view = makeView();
  ASSERT_TRUE(view) << views.problem();
  view->setStageRect({10, 115, 460, 625});
  view->loadUrl("chrome://crash");
  ASSERT_TRUE(runQtUntil([&] { return !failures.empty(); }))
      << "addresses: " << testing::PrintToString(addresses);
  EXPECT_NE(failures.front().find("Qt WebEngine stopped: its page process ended"),
            std::string::npos)
      << failures.front();
  EXPECT_EQ(views.problem(), failures.front());
  EXPECT_FALSE(views.make());
}

}  // namespace
}  // namespace kadrel

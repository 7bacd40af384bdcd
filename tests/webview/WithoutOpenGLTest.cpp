#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QRasterWindow>

#include "QtWebViews.h"
#include "support/VirtualLoop.h"
#include "ui/Stage.h"

namespace kadrel {
namespace {

// Run with QT_XCB_GL_INTEGRATION=none: a display without OpenGL, as on a machine without a GPU
// driver.
TEST(WebEngineWithoutOpenGL, NoViewIsMadeAndTheReasonSaysOpenGL) {
  if (QGuiApplication::platformName() != "xcb" ||
      qEnvironmentVariable("QT_XCB_GL_INTEGRATION") != "none") {
    GTEST_SKIP() << "needs the xcb window system with QT_XCB_GL_INTEGRATION=none";
  }
  VirtualLoop loop;
  Stage stage(loop, 480, 800);
  QRasterWindow window;
  window.show();
  QtWebViews views(window, stage);
  EXPECT_FALSE(views.make());
  EXPECT_EQ(views.problem(), "Qt WebEngine needs OpenGL, and this display offers none");
  EXPECT_FALSE(views.make());
  EXPECT_TRUE(window.findChildren<QWindow*>().isEmpty());
}

}  // namespace
}  // namespace kadrel

#include <gtest/gtest.h>

#include <QGuiApplication>

// The web view tests need a window system with screens (xvfb-run gives one) and the application
// object of the GUI thread, made as the application makes it.
int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  // Without a display the application object could not be made at all; offscreen, the tests
  // run and skip, saying why.
  if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
      qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
  }
  QGuiApplication app(argc, argv);
  return RUN_ALL_TESTS();
}

#include "QtDevice.h"

#include <gtest/gtest.h>

#include <QCloseEvent>
#include <QCoreApplication>
#include <QWindow>

namespace kadrel {
namespace {

TEST(QtDevice, ClosingTheWindowAsksTheCoreToEndAndWaitsForItsExit) {
  QtEventLoop loop;
  QWindow window;
  QtDevice device(window, loop);
  int exiting = 0;
  device.onExiting = [&] { ++exiting; };

  QCloseEvent first;
  QCoreApplication::sendEvent(&window, &first);
  EXPECT_EQ(exiting, 1);
  // The window stays until the core's exit procedure has ended in exit().
  EXPECT_FALSE(first.isAccepted());

  device.exit(0);
  QCloseEvent second;
  QCoreApplication::sendEvent(&window, &second);
  EXPECT_EQ(exiting, 1);
  EXPECT_TRUE(second.isAccepted());
}

TEST(QtDevice, BeforeTheCoreListensClosingEndsAtOnce) {
  QtEventLoop loop;
  QWindow window;
  QtDevice device(window, loop);
  QCloseEvent close;
  QCoreApplication::sendEvent(&window, &close);
  EXPECT_TRUE(loop.halted());
}

}  // namespace
}  // namespace kadrel

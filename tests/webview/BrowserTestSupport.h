#pragma once

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <functional>
#include <optional>
#include <string>

#include "support/LocalSite.h"

namespace kadrel {

// Why the real browser cannot be shown in this run, or nothing when it can.
inline std::optional<std::string> noBrowserScreens() {
  if (QGuiApplication::platformName() == "xcb") return std::nullopt;
  return "Qt WebEngine needs a window system with screens; this run has \"" +
         QGuiApplication::platformName().toStdString() +
         "\" (run under xvfb-run with QT_QPA_PLATFORM=xcb)";
}

// Runs Qt's events until the condition holds; false when a minute went by first. The minute only
// turns a hang into a failure: nothing depends on how long the browser takes.
inline bool runQtUntil(const std::function<bool()>& condition) {
  QElapsedTimer clock;
  clock.start();
  while (!condition()) {
    if (clock.elapsed() > 60000) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  }
  return true;
}

}  // namespace kadrel

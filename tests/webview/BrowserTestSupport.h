#pragma once

#include <httplib.h>

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "support/ServingThread.h"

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

// Pages on 127.0.0.1 for the browser, served from a thread of their own while the site lives.
// routes adds them, told the site's base address ("http://127.0.0.1:PORT/").
class LocalSite {
 public:
  explicit LocalSite(const std::function<void(httplib::Server&, const std::string& base)>& routes) {
    const int port = server_.bind_to_any_port("127.0.0.1");
    EXPECT_GT(port, 0);
    base_ = "http://127.0.0.1:" + std::to_string(port) + "/";
    routes(server_, base_);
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

}  // namespace kadrel

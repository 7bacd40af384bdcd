#pragma once

#include <QObject>
#include <QWindow>

#include "ExitSignals.h"
#include "QtEventLoop.h"
#include "SleepInhibitor.h"
#include "platform/Device.h"

namespace kadrel {

// The running application on a desktop: full screen switches the window, exit leaves the Qt
// event loop, and Qt's application-state notices become the core's activation and
// deactivation notices. Closing the window and the signals SIGTERM, SIGINT and SIGHUP ask the
// core to end through its exiting notice. Device keys arrive through the window (KeyMap).
class QtDevice : public QObject, public Device {
  Q_OBJECT

 public:
  QtDevice(QWindow& window, QtEventLoop& loop);

  // Through the desktop's D-Bus services (SleepInhibitor); released at the end.
  void setKeepAwake(bool keepAwake) override { inhibitor_.setHeld(keepAwake); }
  bool keepAwake() const { return inhibitor_.held(); }
  void setFullScreen(bool fullScreen) override;
  bool fullScreen() const override { return fullScreen_; }
  void exit(int code) override;
  std::string versionLabel() const override { return KADREL_VERSION_LABEL; }

  // The user or the system asks the application to end: the core runs its exit procedure,
  // which ends in exit(); before the core listens, the application simply ends.
  void endRequested();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void stateChanged(Qt::ApplicationState state);
  void aboutToQuit();

  QWindow& window_;
  QtEventLoop& loop_;
  bool fullScreen_ = false;
  bool active_ = false;
  bool exitRequested_ = false;
  ExitSignals signals_{[this](int) { endRequested(); }};
  SleepInhibitor inhibitor_;
};

}  // namespace kadrel

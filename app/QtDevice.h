#pragma once

#include <QObject>
#include <QWindow>

#include "QtEventLoop.h"
#include "platform/Device.h"

namespace kadrel {

// The running application on a desktop: full screen switches the window, exit leaves the Qt
// event loop, and Qt's application-state and quit notices become the core's activation,
// deactivation and exiting notices. Device keys arrive through the window (KeyMap).
class QtDevice : public QObject, public Device {
  Q_OBJECT

 public:
  QtDevice(QWindow& window, QtEventLoop& loop);

  // Desktops have no portable idle inhibitor that a window can hold: the request is kept and
  // reported but changes nothing.
  void setKeepAwake(bool keepAwake) override { keepAwake_ = keepAwake; }
  bool keepAwake() const { return keepAwake_; }
  void setFullScreen(bool fullScreen) override;
  bool fullScreen() const override { return fullScreen_; }
  void exit(int code) override;
  std::string versionLabel() const override { return KADREL_VERSION_LABEL; }

 private:
  void stateChanged(Qt::ApplicationState state);
  void aboutToQuit();

  QWindow& window_;
  QtEventLoop& loop_;
  bool keepAwake_ = false;
  bool fullScreen_ = false;
  bool active_ = false;
  bool exitRequested_ = false;
};

}  // namespace kadrel

#include "QtDevice.h"

#include <QCoreApplication>
#include <QGuiApplication>

namespace kadrel {

QtDevice::QtDevice(QWindow& window, QtEventLoop& loop)
    : window_(window),
      loop_(loop),
      inhibitor_(QDBusConnection::sessionBus(), QDBusConnection::systemBus(), [this] {
        if (onKeepAwakeUnavailable && !loop_.halted()) onKeepAwakeUnavailable();
      }) {
  connect(qGuiApp, &QGuiApplication::applicationStateChanged, this,
          [this](Qt::ApplicationState state) { stateChanged(state); });
  connect(qGuiApp, &QCoreApplication::aboutToQuit, this, [this] { aboutToQuit(); });
  window_.installEventFilter(this);
}

bool QtDevice::eventFilter(QObject* watched, QEvent* event) {
  if (watched != &window_ || event->type() != QEvent::Close || exitRequested_) return false;
  // The window stays until the core has run its exit procedure and called exit().
  event->ignore();
  endRequested();
  return true;
}

void QtDevice::endRequested() {
  if (exitRequested_) return;
  if (onExiting) {
    onExiting();
  } else {
    exit(0);
  }
}

void QtDevice::setFullScreen(bool fullScreen) {
  fullScreen_ = fullScreen;
  if (fullScreen) {
    window_.showFullScreen();
  } else {
    window_.showNormal();
  }
}

void QtDevice::exit(int code) {
  exitRequested_ = true;
  // Qt leaves its event loop once the current event has been handled and may still deliver
  // events queued before; the halted loop keeps them from reaching the core.
  loop_.halt();
  QCoreApplication::exit(code);
}

void QtDevice::stateChanged(Qt::ApplicationState state) {
  const bool active = state == Qt::ApplicationActive;
  if (active == active_) return;
  active_ = active;
  const auto& notice = active ? onActivate : onDeactivate;
  if (notice) notice();
}

void QtDevice::aboutToQuit() {
  // Quitting through exit() already ran the exit procedure; only a quit that bypassed both the
  // window and the signals (a session ending) still needs it.
  if (exitRequested_ || !onExiting) return;
  onExiting();
}

}  // namespace kadrel

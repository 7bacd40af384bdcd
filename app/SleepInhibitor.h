#pragma once

#include <QDBusConnection>
#include <QDBusUnixFileDescriptor>
#include <QObject>
#include <cstdint>
#include <functional>
#include <optional>

class QDBusPendingCallWatcher;

namespace kadrel {

// Keeps the screen on and the machine up while held, through the desktop's D-Bus services:
// org.freedesktop.ScreenSaver on the session bus (an inhibit cookie) and the login manager on
// the system bus (an "idle:sleep" lock held as a file descriptor). Calls are asynchronous, so the
// loop never waits for a bus; an answer that comes after the hold was let go is given back at
// once. When a hold is taken and no service grants it, onUnavailable is called.
class SleepInhibitor : public QObject {
  Q_OBJECT

 public:
  SleepInhibitor(QDBusConnection session, QDBusConnection system,
                 std::function<void()> onUnavailable);
  // Lets go of whatever is held.
  ~SleepInhibitor() override;

  void setHeld(bool held);
  bool held() const { return wanted_; }
  // What the services granted: the screen saver's cookie, the login manager's lock.
  bool screenSaverInhibited() const { return cookie_.has_value(); }
  bool sleepLocked() const { return lock_.isValid(); }

 private:
  void ask();
  void release();
  void screenSaverAnswered(QDBusPendingCallWatcher& call, std::uint64_t attempt);
  void loginAnswered(QDBusPendingCallWatcher& call, std::uint64_t attempt);
  // Counts one answer to the current attempt; tells when all came and none granted the hold.
  void answered(bool granted);
  void unInhibit(quint32 cookie);

  QDBusConnection session_;
  QDBusConnection system_;
  std::function<void()> onUnavailable_;
  bool wanted_ = false;
  std::uint64_t attempt_ = 0;
  int awaited_ = 0;
  bool granted_ = false;
  std::optional<quint32> cookie_;
  QDBusUnixFileDescriptor lock_;
};

}  // namespace kadrel

#include "SleepInhibitor.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

namespace kadrel {

namespace {

const QString kScreenSaverService = "org.freedesktop.ScreenSaver";
const QString kScreenSaverPath = "/org/freedesktop/ScreenSaver";
const QString kLoginService = "org.freedesktop.login1";
const QString kLoginPath = "/org/freedesktop/login1";
const QString kLoginManager = "org.freedesktop.login1.Manager";
const QString kApplication = "Kadrel";
const QString kReason = "Capturing a time-lapse";

}  // namespace

SleepInhibitor::SleepInhibitor(QDBusConnection session, QDBusConnection system,
                               std::function<void()> onUnavailable)
    : session_(std::move(session)),
      system_(std::move(system)),
      onUnavailable_(std::move(onUnavailable)) {}

SleepInhibitor::~SleepInhibitor() {
  release();
}

void SleepInhibitor::setHeld(bool held) {
  if (held == wanted_) return;
  wanted_ = held;
  if (held) {
    ask();
  } else {
    release();
  }
}

void SleepInhibitor::ask() {
  const std::uint64_t attempt = ++attempt_;
  awaited_ = 2;
  granted_ = false;
  QDBusMessage inhibit = QDBusMessage::createMethodCall(kScreenSaverService, kScreenSaverPath,
                                                        kScreenSaverService, "Inhibit");
  inhibit << kApplication << kReason;
  auto* screenSaver = new QDBusPendingCallWatcher(session_.asyncCall(inhibit), this);
  connect(screenSaver, &QDBusPendingCallWatcher::finished, this,
          [this, attempt](QDBusPendingCallWatcher* call) { screenSaverAnswered(*call, attempt); });
  QDBusMessage lock =
      QDBusMessage::createMethodCall(kLoginService, kLoginPath, kLoginManager, "Inhibit");
  lock << QString("idle:sleep") << kApplication << kReason << QString("block");
  auto* login = new QDBusPendingCallWatcher(system_.asyncCall(lock), this);
  connect(login, &QDBusPendingCallWatcher::finished, this,
          [this, attempt](QDBusPendingCallWatcher* call) { loginAnswered(*call, attempt); });
}

void SleepInhibitor::release() {
  // Answers still on their way belong to an attempt that is over.
  ++attempt_;
  awaited_ = 0;
  if (cookie_) unInhibit(*cookie_);
  cookie_.reset();
  // The login manager drops the lock when its descriptor is closed.
  lock_ = QDBusUnixFileDescriptor();
}

void SleepInhibitor::unInhibit(quint32 cookie) {
  QDBusMessage message = QDBusMessage::createMethodCall(kScreenSaverService, kScreenSaverPath,
                                                        kScreenSaverService, "UnInhibit");
  message << cookie;
  session_.send(message);
}

void SleepInhibitor::screenSaverAnswered(QDBusPendingCallWatcher& call, std::uint64_t attempt) {
  call.deleteLater();
  const QDBusPendingReply<quint32> reply = call;
  const bool current = attempt == attempt_;
  if (reply.isValid() && !current) unInhibit(reply.value());
  if (!current) return;
  if (reply.isValid()) cookie_ = reply.value();
  answered(reply.isValid());
}

void SleepInhibitor::loginAnswered(QDBusPendingCallWatcher& call, std::uint64_t attempt) {
  call.deleteLater();
  // A late lock is simply dropped with the reply.
  if (attempt != attempt_) return;
  const QDBusPendingReply<QDBusUnixFileDescriptor> reply = call;
  const bool granted = reply.isValid() && reply.value().isValid();
  if (granted) lock_ = reply.value();
  answered(granted);
}

void SleepInhibitor::answered(bool granted) {
  granted_ = granted_ || granted;
  if (--awaited_ > 0 || granted_) return;
  if (onUnavailable_) onUnavailable_();
}

}  // namespace kadrel

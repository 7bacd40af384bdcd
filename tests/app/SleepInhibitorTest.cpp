#include "SleepInhibitor.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusUnixFileDescriptor>
#include <QDBusVirtualObject>
#include <QElapsedTimer>
#include <QProcess>
#include <QWindow>
#include <functional>

#include "QtDevice.h"

namespace kadrel {
namespace {

// Runs Qt's events until the condition holds; the long guard only turns a hang into a failure.
bool spinUntil(const std::function<bool()>& condition) {
  QElapsedTimer guard;
  guard.start();
  while (!condition()) {
    if (guard.elapsed() > 20000) return false;
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
  }
  return true;
}

// Lets every call in flight arrive and be answered: a round trip through the bus after them.
void settle(QDBusConnection& connection) {
  bool done = false;
  QDBusMessage ping = QDBusMessage::createMethodCall(
      "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "GetId");
  const QDBusPendingCall call = connection.asyncCall(ping);
  auto* watcher = new QDBusPendingCallWatcher(call);
  QObject::connect(watcher, &QDBusPendingCallWatcher::finished, [&] {
    done = true;
    watcher->deleteLater();
  });
  ASSERT_TRUE(spinUntil([&] { return done; }));
  QCoreApplication::processEvents();
}

// A private session bus, started with dbus-run-session and ended with the test.
class PrivateBus {
 public:
  PrivateBus() {
    bus_.start("dbus-run-session",
               {"--", "sh", "-c", "echo \"$DBUS_SESSION_BUS_ADDRESS\"; exec cat"});
    if (!bus_.waitForStarted(20000)) return;
    while (!bus_.canReadLine() && bus_.waitForReadyRead(20000)) {
    }
    address_ = QString::fromUtf8(bus_.readLine()).trimmed();
  }
  ~PrivateBus() {
    for (const QString& name : names_) QDBusConnection::disconnectFromBus(name);
    bus_.closeWriteChannel();
    if (!bus_.waitForFinished(20000)) bus_.kill();
  }
  const QString& address() const { return address_; }
  // A connection of its own, as another process would have.
  QDBusConnection connect(const QString& name) {
    names_.push_back(name);
    return QDBusConnection::connectToBus(address_, name);
  }

 private:
  QProcess bus_;
  QString address_;
  std::vector<QString> names_;
};

// Stands in for the desktop's screen saver: records the calls and hands out cookies.
class StandInScreenSaver : public QDBusVirtualObject {
 public:
  bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
    if (message.interface() != "org.freedesktop.ScreenSaver") return false;
    const QList<QVariant> arguments = message.arguments();
    if (message.member() == "Inhibit" && arguments.size() == 2) {
      calls.push_back("Inhibit " + arguments[0].toString() + ": " + arguments[1].toString());
      connection.send(message.createReply(QVariant::fromValue(nextCookie++)));
      return true;
    }
    if (message.member() == "UnInhibit" && arguments.size() == 1) {
      calls.push_back("UnInhibit " + QString::number(arguments[0].toUInt()));
      connection.send(message.createReply());
      return true;
    }
    return false;
  }
  QString introspect(const QString&) const override { return {}; }

  std::vector<QString> calls;
  quint32 nextCookie = 41;
};

// Stands in for the login manager: grants an inhibitor lock as the write end of a pipe, and
// can tell when every copy of that end has been closed.
class StandInLogin : public QDBusVirtualObject {
 public:
  ~StandInLogin() override {
    if (readEnd >= 0) close(readEnd);
  }
  bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
    if (message.member() != "Inhibit") return false;
    const QList<QVariant> arguments = message.arguments();
    QStringList texts;
    for (const QVariant& argument : arguments) texts << argument.toString();
    calls.push_back("Inhibit " + texts.join(", "));
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) return false;
    readEnd = ends[0];
    const QDBusUnixFileDescriptor lock(ends[1]);
    close(ends[1]);
    connection.send(message.createReply(QVariant::fromValue(lock)));
    return true;
  }
  QString introspect(const QString&) const override { return {}; }
  bool released() const {
    pollfd entry{readEnd, POLLIN, 0};
    return readEnd >= 0 && poll(&entry, 1, 0) == 1 && (entry.revents & POLLHUP);
  }

  std::vector<QString> calls;
  int readEnd = -1;
};

struct BusFixture : testing::Test {
  void SetUp() override {
    ASSERT_FALSE(bus.address().isEmpty()) << "dbus-run-session did not start";
    service = bus.connect("standIn");
    client = bus.connect("client");
    ASSERT_TRUE(service.isConnected());
    ASSERT_TRUE(client.isConnected());
  }
  void offerScreenSaver() {
    ASSERT_TRUE(service.registerVirtualObject("/org/freedesktop/ScreenSaver", &screenSaver));
    ASSERT_TRUE(service.registerService("org.freedesktop.ScreenSaver"));
  }
  void offerLogin() {
    ASSERT_TRUE(service.registerVirtualObject("/org/freedesktop/login1", &login));
    ASSERT_TRUE(service.registerService("org.freedesktop.login1"));
  }
  std::unique_ptr<SleepInhibitor> inhibitor() {
    // The private bus serves as both the session and the system bus.
    return std::make_unique<SleepInhibitor>(client, client, [this] { ++unavailable; });
  }

  PrivateBus bus;
  QDBusConnection service{QString()};
  QDBusConnection client{QString()};
  StandInScreenSaver screenSaver;
  StandInLogin login;
  int unavailable = 0;
};

TEST_F(BusFixture, HoldsTheScreenSaverAndTheSleepLockAndGivesThemBack) {
  offerScreenSaver();
  offerLogin();
  auto held = inhibitor();
  held->setHeld(true);
  ASSERT_TRUE(spinUntil([&] { return held->screenSaverInhibited() && held->sleepLocked(); }));
  EXPECT_EQ(screenSaver.calls, std::vector<QString>{"Inhibit Kadrel: Capturing a time-lapse"});
  EXPECT_EQ(login.calls,
            std::vector<QString>{"Inhibit idle:sleep, Kadrel, Capturing a time-lapse, block"});
  EXPECT_FALSE(login.released());
  held->setHeld(false);
  ASSERT_TRUE(spinUntil([&] { return screenSaver.calls.size() == 2; }));
  EXPECT_EQ(screenSaver.calls[1], "UnInhibit 41");
  EXPECT_TRUE(login.released());
  EXPECT_EQ(unavailable, 0);
}

TEST_F(BusFixture, WithoutEitherServiceTellsThatNothingKeepsItAwake) {
  auto held = inhibitor();
  held->setHeld(true);
  ASSERT_TRUE(spinUntil([&] { return unavailable > 0; }));
  settle(client);
  EXPECT_EQ(unavailable, 1);
  EXPECT_FALSE(held->screenSaverInhibited());
  EXPECT_FALSE(held->sleepLocked());
}

TEST_F(BusFixture, OneServiceIsEnough) {
  offerScreenSaver();
  auto held = inhibitor();
  held->setHeld(true);
  ASSERT_TRUE(spinUntil([&] { return held->screenSaverInhibited(); }));
  settle(client);
  EXPECT_EQ(unavailable, 0);
}

TEST_F(BusFixture, AnAnswerAfterTheHoldWasLetGoIsGivenBack) {
  offerScreenSaver();
  offerLogin();
  auto held = inhibitor();
  held->setHeld(true);
  held->setHeld(false);
  ASSERT_TRUE(spinUntil([&] { return screenSaver.calls.size() == 2; }));
  EXPECT_EQ(screenSaver.calls[1], "UnInhibit 41");
  settle(client);
  EXPECT_FALSE(held->screenSaverInhibited());
  EXPECT_FALSE(held->sleepLocked());
  EXPECT_TRUE(login.released());
  EXPECT_EQ(unavailable, 0);
}

TEST_F(BusFixture, TheEndOfTheInhibitorReleasesTheHold) {
  offerScreenSaver();
  offerLogin();
  auto held = inhibitor();
  held->setHeld(true);
  ASSERT_TRUE(spinUntil([&] { return held->screenSaverInhibited() && held->sleepLocked(); }));
  held.reset();
  ASSERT_TRUE(spinUntil([&] { return screenSaver.calls.size() == 2; }));
  EXPECT_EQ(screenSaver.calls[1], "UnInhibit 41");
  EXPECT_TRUE(login.released());
}

TEST_F(BusFixture, TheDesktopDeviceKeepsAwakeThroughTheSessionBus) {
  offerScreenSaver();
  qputenv("DBUS_SESSION_BUS_ADDRESS", bus.address().toUtf8());
  QtEventLoop loop;
  QWindow window;
  QtDevice device(window, loop);
  device.setKeepAwake(true);
  ASSERT_TRUE(spinUntil([&] { return screenSaver.calls.size() == 1; }));
  device.setKeepAwake(false);
  ASSERT_TRUE(spinUntil([&] { return screenSaver.calls.size() == 2; }));
  EXPECT_EQ(screenSaver.calls[1], "UnInhibit 41");
}

}  // namespace
}  // namespace kadrel

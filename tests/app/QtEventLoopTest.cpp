#include "QtEventLoop.h"

#include <gtest/gtest.h>

#include <QEventLoop>
#include <QThread>
#include <QTimer>
#include <thread>

namespace kadrel {
namespace {

// Runs Qt's event loop until done() is called. The long guard only turns a hang into a failure;
// nothing here depends on how long anything takes.
class Runner {
 public:
  Runner() {
    guard_.setSingleShot(true);
    QObject::connect(&guard_, &QTimer::timeout, [this] {
      timedOut_ = true;
      events_.quit();
    });
  }
  void done() { events_.quit(); }
  // Returns false when the guard fired first.
  bool run() {
    guard_.start(20000);
    events_.exec();
    return !timedOut_;
  }

 private:
  QEventLoop events_;
  QTimer guard_;
  bool timedOut_ = false;
};

TEST(QtEventLoop, RunsWorkPostedFromAnotherThreadOnItsOwnThread) {
  QtEventLoop loop;
  Runner runner;
  QThread* ranOn = nullptr;
  std::thread worker([&] {
    loop.post([&] {
      ranOn = QThread::currentThread();
      runner.done();
    });
  });
  worker.join();
  ASSERT_TRUE(runner.run());
  EXPECT_EQ(ranOn, loop.thread());
}

TEST(QtEventLoop, RunsDelaysInDueOrder) {
  QtEventLoop loop;
  Runner runner;
  std::vector<int> order;
  loop.delay(30, [&] {
    order.push_back(3);
    runner.done();
  });
  loop.delay(10, [&] { order.push_back(2); });
  loop.delay(0, [&] { order.push_back(1); });
  ASSERT_TRUE(runner.run());
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

TEST(QtEventLoop, DeliversFramesToASubscriptionMadeOutsideARun) {
  QtEventLoop loop;
  Runner runner;
  int frames = 0;
  TaskId subscription = 0;
  subscription = loop.onFrame([&] {
    if (++frames < 3) return;
    loop.cancel(subscription);
    runner.done();
  });
  ASSERT_TRUE(runner.run());
  EXPECT_EQ(frames, 3);
}

TEST(QtEventLoop, RunsNothingOnceHalted) {
  QtEventLoop loop;
  Runner runner;
  bool ran = false;
  loop.halt();
  loop.post([&] { ran = true; });
  // Queued after the loop's own wake-up, so it runs after the loop had its chance.
  QMetaObject::invokeMethod(
      &loop, [&] { runner.done(); }, Qt::QueuedConnection);
  ASSERT_TRUE(runner.run());
  EXPECT_FALSE(ran);
  EXPECT_TRUE(loop.halted());
}

}  // namespace
}  // namespace kadrel

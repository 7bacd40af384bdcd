#include <gtest/gtest.h>

#include <vector>

#include "platform/Timer.h"
#include "support/VirtualLoop.h"

namespace kadrel {
namespace {

TEST(Timer, TicksEveryPeriodAndCompletesAfterRepeatCount) {
  VirtualLoop loop;
  Timer timer(loop, 100, 3);
  std::vector<double> ticks;
  double completedAt = -1;
  timer.onTick = [&] { ticks.push_back(loop.now()); };
  timer.onComplete = [&] { completedAt = loop.now(); };
  timer.start();
  loop.advance(1000);
  EXPECT_EQ(ticks, (std::vector<double>{100, 200, 300}));
  EXPECT_EQ(completedAt, 300);
  EXPECT_FALSE(timer.running());
  EXPECT_EQ(timer.currentCount(), 3);
}

TEST(Timer, WithoutATickListenerItWakesTheLoopOnlyToCompleteAndStillCountsTicks) {
  VirtualLoop loop;
  Timer timer(loop, 100, 50);
  double completedAt = -1;
  timer.onComplete = [&] { completedAt = loop.now(); };
  const std::uint64_t wakeUps = loop.wakeUps();
  timer.start();
  loop.advance(1250);
  EXPECT_EQ(timer.currentCount(), 12);
  loop.advance(3750);
  EXPECT_EQ(completedAt, 5000);
  EXPECT_EQ(timer.currentCount(), 50);
  EXPECT_EQ(loop.wakeUps() - wakeUps, 1u);

  // Stopped half way, it keeps its count and completes the ticks left from its next start.
  completedAt = -1;
  timer.start();
  loop.advance(2050);
  timer.stop();
  EXPECT_EQ(timer.currentCount(), 20);
  loop.advance(1000);
  timer.start();
  loop.advance(2999);
  EXPECT_EQ(completedAt, -1);
  loop.advance(1);
  EXPECT_EQ(completedAt, 11050);
  EXPECT_EQ(timer.currentCount(), 50);
}

TEST(Timer, FractionalPeriodsDoNotDrift) {
  VirtualLoop loop;
  Timer timer(loop, 1000.0 / 30);
  int ticks = 0;
  timer.onTick = [&] { ++ticks; };
  timer.start();
  loop.advance(10000);
  EXPECT_EQ(ticks, 300);
}

TEST(Timer, ResetStopsWithoutCompletingAndStopInsideTickHolds) {
  VirtualLoop loop;
  Timer timer(loop, 100, 2);
  bool completed = false;
  timer.onComplete = [&] { completed = true; };
  timer.start();
  loop.advance(150);
  timer.reset();
  loop.advance(1000);
  EXPECT_FALSE(completed);
  EXPECT_EQ(timer.currentCount(), 0);

  Timer stopping(loop, 50);
  int ticks = 0;
  stopping.onTick = [&] {
    ++ticks;
    stopping.stop();
  };
  stopping.start();
  loop.advance(500);
  EXPECT_EQ(ticks, 1);
}

TEST(Timer, CanBeDestroyedInsideItsOwnTick) {
  VirtualLoop loop;
  auto timer = std::make_unique<Timer>(loop, 10, 1);
  bool completed = false;
  timer->onTick = [&] { timer.reset(); };
  timer->onComplete = [&] { completed = true; };
  timer->start();
  loop.advance(100);
  EXPECT_EQ(timer, nullptr);
  EXPECT_FALSE(completed);
}

TEST(EventLoop, DelaysFramesAndPostsRunInTimeOrder) {
  VirtualLoop loop;
  loop.setFrameRate(4);
  std::vector<std::string> order;
  loop.delay(300, [&] { order.push_back("delay300"); });
  const TaskId frames =
      loop.onFrame([&] { order.push_back("frame" + std::to_string(int(loop.now()))); });
  const TaskId cancelled = loop.delay(100, [&] { order.push_back("cancelled"); });
  loop.cancel(cancelled);
  loop.post([&] { order.push_back("posted"); });
  loop.advance(500);
  loop.cancel(frames);
  loop.advance(1000);
  EXPECT_EQ(order, (std::vector<std::string>{"posted", "frame250", "delay300", "frame500"}));
}

TEST(EventLoop, WaitsForBackgroundWorkBeforeMovingTime) {
  VirtualLoop loop;
  std::atomic<bool> release{false};
  bool delivered = false;
  BackgroundWork work(loop);
  std::thread worker([&, work = std::move(work)]() mutable {
    while (!release) std::this_thread::yield();
    work.finish([&] { delivered = true; });
  });
  release = true;
  loop.runUntilIdle();
  EXPECT_TRUE(delivered);
  EXPECT_EQ(loop.now(), 0);
  worker.join();
}

}  // namespace
}  // namespace kadrel

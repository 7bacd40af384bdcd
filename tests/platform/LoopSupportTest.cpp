#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "format/Result.h"
#include "platform/Lifetime.h"
#include "platform/LongTaskCheck.h"
#include "platform/Timer.h"
#include "support/VirtualLoop.h"

namespace kadrel {
namespace {

struct Owner {
  int calls = 0;
  Lifetime lifetime;
};

TEST(Lifetime, AGuardedCallbackRunsOnlyWhileItsOwnerLives) {
  auto owner = std::make_unique<Owner>();
  auto later = owner->lifetime.guard([o = owner.get()](int n) { o->calls += n; });
  const Lifetime::Watch watch = owner->lifetime.watch();
  later(2);
  EXPECT_EQ(owner->calls, 2);
  // A copy is another owner: it does not keep the first one's callbacks alive.
  Owner copy = *owner;
  owner.reset();
  EXPECT_FALSE(watch.alive());
  later(5);  // must not touch the destroyed owner (ASan would say so)
  EXPECT_TRUE(copy.lifetime.watch().alive());
}

TEST(Result, CarriesAValueOrTheReason) {
  const Result<int> good = 7;
  const Result<int> bad = Result<int>::failure("no room");
  EXPECT_TRUE(good.ok());
  EXPECT_EQ(*good, 7);
  EXPECT_FALSE(bad.ok());
  EXPECT_EQ(bad.error(), "no room");
  EXPECT_EQ(bad.value_or(3), 3);
  EXPECT_FALSE(bad.status().ok());
}

class LongTasks : public ::testing::Test {
 protected:
  void TearDown() override { LongTaskCheck::disable(); }
  std::vector<std::string> reports;
  void watch(double limitMs) {
    LongTaskCheck::enable(limitMs,
                          [this](const std::string& task, double) { reports.push_back(task); });
  }
};

TEST_F(LongTasks, ATaskOverTheLimitIsReportedByTheNameOfWhatItRan) {
  VirtualLoop loop;
  Timer timer(loop, 100, 1);
  timer.onComplete = [] {};
  timer.start();
  // Every task takes longer than a millionth of a nanosecond.
  watch(1e-9);
  loop.advance(100);
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_NE(reports[0].find("ATaskOverTheLimitIsReportedByTheNameOfWhatItRan"), std::string::npos)
      << reports[0];
}

TEST_F(LongTasks, TasksWithinTheLimitAreNotReported) {
  VirtualLoop loop;
  watch(1e9);
  loop.post([] {});
  loop.delay(10, [] {});
  loop.advance(20);
  EXPECT_TRUE(reports.empty());
}

}  // namespace
}  // namespace kadrel

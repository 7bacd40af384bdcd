#include <gtest/gtest.h>

#include <future>
#include <mutex>
#include <string>

#include "platform/WorkerPool.h"

namespace kadrel {
namespace {

// Work queued with runSoon passes the work queued with run, in the order it came.
TEST(WorkerPool, SoonTasksRunAheadOfQueuedOnesInTheirOrder) {
  std::mutex mutex;
  std::string order;
  auto note = [&](char task) {
    return [&, task] {
      std::lock_guard lock(mutex);
      order += task;
    };
  };
  std::promise<void> release;
  {
    WorkerPool pool(1);
    pool.run([gate = release.get_future().share()] { gate.wait(); });
    pool.run(note('a'));
    pool.runSoon(note('S'));
    pool.run(note('b'));
    pool.runSoon(note('T'));
    release.set_value();
  }
  EXPECT_EQ(order, "STab");
}

}  // namespace
}  // namespace kadrel

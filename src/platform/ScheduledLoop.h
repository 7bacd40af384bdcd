#pragma once

#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/EventLoop.h"

namespace kadrel {

// The scheduling shared by every loop: delays, display frames and posted functions, ordered by
// due time and then by the order in which they were asked for. Subclasses own the clock.
class ScheduledLoop : public EventLoop {
 public:
  ScheduledLoop();

  void post(std::function<void()> fn) override;
  TaskId delay(double ms, std::function<void()> fn) override;
  void cancel(TaskId id) override;
  TaskId onFrame(std::function<void()> fn) override;
  void setFrameRate(double framesPerSecond) override;
  double frameRate() const override { return frameRate_; }
  // Display-frame subscriptions now live: while there are none, no frame tick wakes the loop.
  std::size_t frameSubscriptions() const { return frameListeners_.size(); }
  void backgroundWorkStarted() override;
  void backgroundWorkFinished() override;
  void finishBackgroundWork(std::function<void()> fn) override;

 protected:
  // Called from any thread when something was posted or a new earliest task appeared; after a
  // post it runs before the loop can see the posted function, so it may not post itself.
  virtual void wake() {}

  // Runs the posted functions; returns whether any ran.
  bool runPosted();
  // Due time of the earliest delay or display frame, if any.
  std::optional<double> nextDue() const;
  // Runs the earliest task if it is due at or before time; returns whether one ran.
  bool runNextDueBy(double time);
  std::int64_t pendingBackgroundWork() const { return backgroundWork_.load(); }
  void waitForBackgroundWork();

 private:
  struct Key {
    double due;
    std::uint64_t order;
    bool operator<(const Key& other) const {
      return due != other.due ? due < other.due : order < other.order;
    }
  };
  struct Task {
    TaskId id;
    std::function<void()> fn;
  };

  void armNextFrame(double after);
  void runFrame();

  std::map<Key, Task> tasks_;
  std::map<TaskId, Key> keys_;
  std::map<TaskId, std::function<void()>> frameListeners_;
  std::optional<TaskId> frameTask_;
  double frameRate_ = 30;
  std::uint64_t nextOrder_ = 0;
  TaskId nextId_ = 1;

  std::mutex postedMutex_;
  std::vector<std::function<void()>> posted_;
  std::atomic<std::int64_t> backgroundWork_{0};
  std::mutex workMutex_;
  std::condition_variable workDone_;
};

}  // namespace kadrel

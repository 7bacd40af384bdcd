#include "platform/ScheduledLoop.h"

#include <algorithm>

#include "platform/LongTaskCheck.h"

namespace kadrel {

ScheduledLoop::ScheduledLoop() = default;

void ScheduledLoop::post(std::function<void()> fn) {
  // Wake while holding the lock: the loop cannot take the function, run it and end before this
  // thread is done with the loop.
  std::lock_guard lock(postedMutex_);
  posted_.push_back(std::move(fn));
  wake();
}

void ScheduledLoop::finishBackgroundWork(std::function<void()> fn) {
  std::lock_guard lock(postedMutex_);
  posted_.push_back(std::move(fn));
  backgroundWorkFinished();
  wake();
}

TaskId ScheduledLoop::delay(double ms, std::function<void()> fn) {
  const TaskId id = nextId_++;
  const Key key{now() + std::max(0.0, ms), nextOrder_++};
  tasks_.emplace(key, Task{id, std::move(fn)});
  keys_.emplace(id, key);
  wake();
  return id;
}

void ScheduledLoop::cancel(TaskId id) {
  if (frameListeners_.erase(id) > 0) {
    if (frameListeners_.empty() && frameTask_) {
      cancel(*frameTask_);
      frameTask_.reset();
    }
    return;
  }
  const auto key = keys_.find(id);
  if (key == keys_.end()) return;
  tasks_.erase(key->second);
  keys_.erase(key);
}

TaskId ScheduledLoop::onFrame(std::function<void()> fn) {
  const TaskId id = nextId_++;
  frameListeners_.emplace(id, std::move(fn));
  if (!frameTask_) armNextFrame(now());
  return id;
}

void ScheduledLoop::setFrameRate(double framesPerSecond) {
  if (framesPerSecond <= 0) return;
  frameRate_ = framesPerSecond;
  if (frameTask_) {
    cancel(*frameTask_);
    armNextFrame(now());
  }
}

void ScheduledLoop::armNextFrame(double after) {
  const double period = 1000.0 / frameRate_;
  const TaskId id = nextId_++;
  const Key key{after + period, nextOrder_++};
  tasks_.emplace(key, Task{id, [this] { runFrame(); }});
  keys_.emplace(id, key);
  frameTask_ = id;
  wake();
}

void ScheduledLoop::runFrame() {
  frameTask_.reset();
  if (frameListeners_.empty()) return;
  armNextFrame(now());
  // A listener may cancel itself or others, or add new ones: walk a snapshot of the ids.
  std::vector<TaskId> ids;
  ids.reserve(frameListeners_.size());
  for (const auto& [id, fn] : frameListeners_) ids.push_back(id);
  for (const TaskId id : ids) {
    const auto listener = frameListeners_.find(id);
    if (listener == frameListeners_.end()) continue;
    auto fn = listener->second;
    LongTaskCheck::run(fn);
  }
}

void ScheduledLoop::backgroundWorkStarted() {
  ++backgroundWork_;
}

void ScheduledLoop::backgroundWorkFinished() {
  // Notify under the lock: once the count reaches 0 the waiting loop may be destroyed, and the
  // condition variable with it.
  std::lock_guard lock(workMutex_);
  --backgroundWork_;
  workDone_.notify_all();
}

void ScheduledLoop::waitForBackgroundWork() {
  std::unique_lock lock(workMutex_);
  workDone_.wait(lock, [this] { return backgroundWork_.load() <= 0; });
}

bool ScheduledLoop::runPosted() {
  std::vector<std::function<void()>> batch;
  {
    std::lock_guard lock(postedMutex_);
    batch.swap(posted_);
  }
  wakeUps_ += batch.size();
  for (auto& fn : batch) LongTaskCheck::run(fn);
  return !batch.empty();
}

std::optional<double> ScheduledLoop::nextDue() const {
  if (tasks_.empty()) return std::nullopt;
  return tasks_.begin()->first.due;
}

bool ScheduledLoop::runNextDueBy(double time) {
  if (tasks_.empty() || tasks_.begin()->first.due > time) return false;
  const auto first = tasks_.begin();
  Task task = std::move(first->second);
  keys_.erase(task.id);
  tasks_.erase(first);
  ++wakeUps_;
  // A display frame is timed listener by listener, so a report names the slow one.
  if (task.id == frameTask_) {
    task.fn();
  } else {
    LongTaskCheck::run(task.fn);
  }
  return true;
}

}  // namespace kadrel

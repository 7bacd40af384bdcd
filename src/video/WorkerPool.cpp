#include "video/WorkerPool.h"

#include <algorithm>

#if defined(__linux__)
#include <sched.h>
#endif

namespace kadrel {

WorkerPool::WorkerPool(int size) {
  for (int slot = 1; slot < std::max(size, 1); ++slot) {
    threads_.emplace_back([this, slot] { helperLoop(slot); });
  }
}

WorkerPool::~WorkerPool() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  start_.notify_all();
  for (auto& thread : threads_) thread.join();
}

int WorkerPool::availableCpus() {
#if defined(__linux__)
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof(set), &set) == 0) return std::max(CPU_COUNT(&set), 1);
#endif
  return std::max(static_cast<int>(std::thread::hardware_concurrency()), 1);
}

void WorkerPool::forEach(int count, const std::function<void(int, int)>& job) {
  if (count <= 0) return;
  {
    std::lock_guard lock(mutex_);
    job_ = &job;
    count_ = count;
    next_.store(0);
    busyHelpers_ = static_cast<int>(threads_.size());
    ++generation_;
  }
  start_.notify_all();
  work(0);
  std::unique_lock lock(mutex_);
  done_.wait(lock, [this] { return busyHelpers_ == 0; });
  job_ = nullptr;
}

void WorkerPool::work(int slot) {
  for (int index = next_.fetch_add(1); index < count_; index = next_.fetch_add(1)) {
    (*job_)(index, slot);
  }
}

void WorkerPool::helperLoop(int slot) {
  std::uint64_t seen = 0;
  for (;;) {
    {
      std::unique_lock lock(mutex_);
      start_.wait(lock, [&] { return stopping_ || generation_ != seen; });
      if (stopping_) return;
      seen = generation_;
    }
    work(slot);
    {
      std::lock_guard lock(mutex_);
      --busyHelpers_;
    }
    done_.notify_one();
  }
}

}  // namespace kadrel

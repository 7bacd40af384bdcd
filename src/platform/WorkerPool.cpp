#include "platform/WorkerPool.h"

#include <algorithm>
#include <atomic>
#include <memory>

#include "platform/Cpus.h"

namespace kadrel {

namespace {

// One forEach job: helpers take indices until none are left. A helper that comes after the job
// ended finds it closed and leaves without touching the caller's job.
struct Batch {
  const std::function<void(int, int)>* job = nullptr;
  int count = 0;
  std::atomic<int> next{0};
  std::mutex mutex;
  std::condition_variable finished;
  int done = 0;
  int helping = 0;
  int nextSlot = 1;
  bool closed = false;

  void work(int slot) {
    int ran = 0;
    for (int index = next.fetch_add(1); index < count; index = next.fetch_add(1)) {
      (*job)(index, slot);
      ++ran;
    }
    std::lock_guard lock(mutex);
    done += ran;
  }

  void help() {
    int slot = 0;
    {
      std::lock_guard lock(mutex);
      if (closed) return;
      ++helping;
      slot = nextSlot++;
    }
    work(slot);
    {
      std::lock_guard lock(mutex);
      --helping;
    }
    finished.notify_all();
  }

  void waitAndClose() {
    std::unique_lock lock(mutex);
    finished.wait(lock, [this] { return done == count && helping == 0; });
    closed = true;
  }
};

}  // namespace

int WorkerPool::threadsForBudget(int budget) {
  return std::max((budget > 0 ? budget : availableCpus()) - 1, 1);
}

WorkerPool::WorkerPool(int threads) : size_(std::max(threads, 1)) {}

WorkerPool::~WorkerPool() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (auto& thread : threads_) thread.join();
}

void WorkerPool::run(std::function<void()> task) {
  push(std::move(task), Turn::Queued);
}

void WorkerPool::runSoon(std::function<void()> task) {
  push(std::move(task), Turn::Soon);
}

void WorkerPool::forEach(int count, const std::function<void(int, int)>& job) {
  if (count <= 0) return;
  auto batch = std::make_shared<Batch>();
  batch->job = &job;
  batch->count = count;
  for (int helper = 0; helper < std::min(size_, count - 1); ++helper) {
    push([batch] { batch->help(); }, Turn::Helper);
  }
  batch->work(0);
  batch->waitAndClose();
}

void WorkerPool::push(std::function<void()> task, Turn turn) {
  {
    std::lock_guard lock(mutex_);
    switch (turn) {
      case Turn::Helper:
        tasks_.push_front(std::move(task));
        ++ahead_;
        break;
      case Turn::Soon:
        tasks_.insert(tasks_.begin() + static_cast<std::ptrdiff_t>(ahead_), std::move(task));
        ++ahead_;
        break;
      case Turn::Queued:
        tasks_.push_back(std::move(task));
        break;
    }
    if (static_cast<int>(threads_.size()) < size_) threads_.emplace_back([this] { loop(); });
  }
  wake_.notify_one();
}

void WorkerPool::loop() {
  for (;;) {
    std::function<void()> task;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !tasks_.empty(); });
      if (tasks_.empty()) return;
      task = std::move(tasks_.front());
      tasks_.pop_front();
      if (ahead_ > 0) --ahead_;
    }
    task();
  }
}

}  // namespace kadrel

#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace kadrel {

// A fixed set of threads that share out the indices of one job at a time. The calling thread
// takes part, so a pool of size 1 runs everything on the caller and starts no thread.
class WorkerPool {
 public:
  // size: threads working on a job, the caller included; values below 1 count as 1.
  explicit WorkerPool(int size);
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  int size() const { return static_cast<int>(threads_.size()) + 1; }

  // Runs job(index, slot) for every index in [0, count) and returns when all have run. slot
  // (0 to size() - 1) names the thread, so a job can use per-thread scratch space without locks.
  // One caller at a time.
  void forEach(int count, const std::function<void(int index, int slot)>& job);

  // The number of CPUs this process may run on, at least 1.
  static int availableCpus();

 private:
  void helperLoop(int slot);
  void work(int slot);

  std::vector<std::thread> threads_;
  std::mutex mutex_;
  std::condition_variable start_;
  std::condition_variable done_;
  std::uint64_t generation_ = 0;
  int busyHelpers_ = 0;
  bool stopping_ = false;
  const std::function<void(int, int)>* job_ = nullptr;
  int count_ = 0;
  std::atomic<int> next_{0};
};

}  // namespace kadrel

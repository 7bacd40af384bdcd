#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace kadrel {

// The process's threads for work off the loop: one budget shared by decoding ahead, block
// coding and writing pictures, so a render never keeps more threads busy than the budget. Made
// once by the program (Main, or a command's job) and handed to whatever runs such work. Threads
// start when work first arrives.
class WorkerPool {
 public:
  // threads: the pool's own threads, at least 1.
  explicit WorkerPool(int threads);
  // The pool of a render's thread budget (0: one per CPU the process may use). The video coder
  // has a thread of its own that works on every frame, so the pool holds the rest of the
  // budget, and at least one thread, which decodes while the coder codes.
  static int threadsForBudget(int budget);
  // Finishes the queued tasks and joins the threads.
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  int threads() const { return size_; }
  // The most threads a forEach job runs on: the caller and every thread of the pool. Slots
  // 0 to slotCount() - 1.
  int slotCount() const { return size_ + 1; }

  // Any thread: runs task on one of the pool's threads, after the tasks queued before it.
  void run(std::function<void()> task);
  // The same ahead of the tasks queued by run: for work that something waits on now.
  void runSoon(std::function<void()> task);
  // Runs job(index, slot) for every index in [0, count) and returns when all have run. The
  // caller, which must not be one of the pool's threads, works on it as slot 0; the pool's
  // threads join in as they come free, ahead of queued tasks. slot names the thread, so a job
  // can use per-thread scratch space without locks. One caller at a time.
  void forEach(int count, const std::function<void(int index, int slot)>& job);

 private:
  enum class Turn { Helper, Soon, Queued };
  void push(std::function<void()> task, Turn turn);
  void loop();

  const int size_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> tasks_;
  // The first ahead_ tasks: forEach helpers (the latest first), then those of runSoon in order.
  std::size_t ahead_ = 0;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace kadrel

#pragma once

#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "format/Status.h"
#include "platform/EventLoop.h"
#include "platform/Files.h"
#include "platform/Lifetime.h"
#include "platform/WorkerPool.h"

namespace kadrel {

// One small file that the loop replaces whole, written on the worker pool so that the loop
// never waits on the disk. Writes run one at a time in the order asked; while one runs, only the
// newest text asked for waits, so the file always ends with the newest text and a burst of
// changes costs two writes. Each write goes through Files::write (partial file, flush, rename):
// a process killed at any moment leaves the old file or the new one, whole.
//
// Loop thread only; outcomes arrive on the loop and are dropped once the writer is gone. The
// destructor waits for a write already on the pool, so the files it writes through only need to
// outlive the writer; the loop and the pool must outlive it too.
class BackgroundFileWriter {
 public:
  // Hears whether the bytes reached the file: the outcome of the write that put them, or text
  // asked for after them, on disk.
  using Written = std::function<void(const Status& written)>;

  BackgroundFileWriter(EventLoop& loop, Files& files, WorkerPool& workers,
                       std::filesystem::path path);
  ~BackgroundFileWriter();
  BackgroundFileWriter(const BackgroundFileWriter&) = delete;
  BackgroundFileWriter& operator=(const BackgroundFileWriter&) = delete;

  void write(std::string bytes, Written written = {});
  // True while a write runs or waits.
  bool busy() const { return running_.has_value(); }
  // idle runs on the loop once no write runs or waits; at once when none does.
  void whenIdle(std::function<void()> idle);

 private:
  struct Pending {
    std::string bytes;
    std::vector<Written> told;
  };
  // Whether a write is on the pool, shared with it so either side may end first.
  struct OnThePool {
    std::mutex mutex;
    std::condition_variable ended;
    bool writing = false;
  };

  void start(Pending pending);
  void finished(const Status& status);

  EventLoop& loop_;
  Files& files_;
  WorkerPool& workers_;
  const std::filesystem::path path_;
  // Those to tell of the write on the pool; nothing while none runs.
  std::optional<std::vector<Written>> running_;
  std::optional<Pending> waiting_;
  std::vector<std::function<void()>> idle_;
  std::shared_ptr<OnThePool> onThePool_ = std::make_shared<OnThePool>();
  Lifetime lifetime_;
};

}  // namespace kadrel

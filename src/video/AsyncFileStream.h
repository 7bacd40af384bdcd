#pragma once

#include <condition_variable>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "format/Status.h"
#include "platform/EventLoop.h"
#include "platform/Files.h"
#include "platform/Worker.h"

namespace kadrel {

// One output file written on a background thread: the bytes handed over are written in order,
// nothing is ever rewritten. The file lives under its partial name until close() has put every
// byte down; only then does it replace the target. The first failure is kept; later bytes are
// dropped and the failure is what close() reports.
//
// At most maxBytesInFlight bytes wait for the writer: a thread that hands over more waits until
// the writer caught up, so memory stays flat however slow the storage is. That thread is a
// coder, never the loop (see write()).
class AsyncFileStream {
 public:
  static constexpr std::size_t kMaxBytesInFlight = std::size_t{8} << 20;
  // Written buffers kept for reuse, at most.
  static constexpr std::size_t kSpareBuffers = 2;

  // writer does the file work; files sharing it are handled one after the other. files makes
  // the output file (on the writer's thread). Results are delivered on loop.
  AsyncFileStream(Worker& writer, EventLoop& loop, Files& files,
                  std::size_t maxBytesInFlight = kMaxBytesInFlight);
  // A stream dropped without close() removes its partial file after the queued writes.
  ~AsyncFileStream();
  AsyncFileStream(const AsyncFileStream&) = delete;
  AsyncFileStream& operator=(const AsyncFileStream&) = delete;

  // Loop thread, once, before any write: queues the creation of target's partial file. A
  // failure shows in failure() and in the result of close().
  void open(const std::filesystem::path& target);
  // Any thread, one at a time: hands bytes over, waiting first while the bound is reached. The
  // loop thread may hand over only the first bytes of a file, which cannot wait.
  void write(std::string bytes);
  // Any thread: an empty string with the room of bytes written before, or a new one. Coded
  // pictures are megabytes each, and fresh memory of that size costs a page fault per 4 KiB.
  std::string spareBuffer();
  // Any thread: the first failure so far, or success. Queued writes are not waited for.
  Status failure() const;
  // Any thread: bytes handed over and not yet written.
  std::size_t bytesInFlight() const;
  // After the queued writes: flushes the file to storage and renames it over the target; then
  // done(result) runs on the loop, ending work.
  void close(BackgroundWork work, std::function<void(Status)> done);
  // After the queued writes: removes the partial file, leaving the target as it was; then done
  // runs on the loop, ending work.
  void discard(BackgroundWork work, std::function<void(Status)> done);

 private:
  struct State {
    State(Files& files, std::size_t maxBytesInFlight)
        : files(files), maxBytesInFlight(maxBytesInFlight) {}
    Files& files;
    std::size_t maxBytesInFlight;
    std::unique_ptr<OutputFile> file;
    mutable std::mutex mutex;
    std::condition_variable drained;
    std::size_t inFlight = 0;
    Status failure;
    std::vector<std::string> spares;
    void fail(Status status);
    Status current() const;
    void written(std::string bytes);
  };

  void finish(BackgroundWork work, std::function<void(Status)> done, bool keep);

  Worker& writer_;
  EventLoop& loop_;
  std::shared_ptr<State> state_;
};

}  // namespace kadrel

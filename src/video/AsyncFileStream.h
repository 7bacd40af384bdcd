#pragma once

#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "platform/EventLoop.h"
#include "platform/Status.h"
#include "platform/Worker.h"

namespace kadrel {

// One output file written on a background thread: the bytes handed over are written in order,
// nothing is ever rewritten. The first failed write is kept; later bytes are dropped and the
// failure is what close() reports. Every call comes from the same (loop) thread.
class AsyncFileStream {
 public:
  // writer is the thread that does the file work; files sharing it are handled one after the
  // other, so a file opened after another was closed never overlaps its writes.
  // Results are delivered on loop, which also counts each queued write as background work.
  AsyncFileStream(Worker& writer, EventLoop& loop);
  ~AsyncFileStream();
  AsyncFileStream(const AsyncFileStream&) = delete;
  AsyncFileStream& operator=(const AsyncFileStream&) = delete;

  // Creates the file, or empties it. Waits for the writer thread (and so for earlier files).
  Status open(const std::filesystem::path& path);
  void write(std::string bytes);
  // The first write failure so far, or success. Writes still queued are not waited for.
  Status failure() const;
  // Closes the file after all bytes handed over; done(result) then runs on the loop.
  void close(std::function<void(Status)> done);
  // Drops the file: closes it after the queued writes and deletes it; done runs on the loop.
  void discard(std::function<void(Status)> done);

 private:
  struct State {
    std::filesystem::path path;
    std::FILE* file = nullptr;
    mutable std::mutex mutex;
    Status failure;
    void fail(Status status);
    Status current() const;
    Status closeFile();
  };

  void finish(std::function<void(Status)> done, bool remove);

  Worker& writer_;
  EventLoop& loop_;
  std::shared_ptr<State> state_;
};

}  // namespace kadrel

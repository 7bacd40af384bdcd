#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "format/Bitmap.h"
#include "format/Status.h"
#include "platform/EventLoop.h"
#include "platform/Files.h"
#include "platform/Lifetime.h"

namespace kadrel {

class Worker;

// How one piece of the capture's file work ended, and the free space after it.
struct WriteOutcome {
  Status status;
  std::uint64_t freeBytes = 0;
  // A frame: the size of its PNG file.
  std::uint64_t frameBytes = 0;
};

// The capture's file work (PNG encoding of a frame, frame and record writes, removing an empty
// capture) on one worker thread, in the order asked for, so the loop never waits for the
// storage. Each outcome arrives on the loop; outcomes still under way when the writer is
// destroyed are dropped (the destructor lets the queued work finish, so no frame is cut off).
// Called on the loop thread.
class CaptureWriter {
 public:
  using Done = std::function<void(WriteOutcome)>;

  CaptureWriter(EventLoop& loop, Files& files);
  virtual ~CaptureWriter();
  CaptureWriter(const CaptureWriter&) = delete;
  CaptureWriter& operator=(const CaptureWriter&) = delete;

  // Encodes frame as PNG at compressionLevel and writes it to file (whole or not at all).
  void writeFrame(std::shared_ptr<const Bitmap> frame, std::filesystem::path file,
                  int compressionLevel, Done done);
  // Encodes frame as writeFrame does and reports the size of its PNG in frameBytes, with the
  // time a captured frame records even when this one has none; nothing is written.
  void measureFrame(std::shared_ptr<const Bitmap> frame, int compressionLevel, Done done);
  // Writes text to file (whole or not at all).
  void writeFile(std::filesystem::path file, std::string text, Done done);
  // Removes the given paths; a path that is not there is no failure.
  void remove(std::vector<std::filesystem::path> paths, Done done);

 protected:
  // Runs job on the worker and hands its outcome to done on the loop.
  virtual void submit(std::function<WriteOutcome()> job, Done done);

 private:
  EventLoop& loop_;
  Files& files_;
  // Started by the first piece of work.
  std::unique_ptr<Worker> worker_;
  Lifetime lifetime_;
};

}  // namespace kadrel

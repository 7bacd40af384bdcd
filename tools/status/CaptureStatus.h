#pragma once

#include <atomic>
#include <memory>

#include "capture/Capture.h"
#include "platform/EventLoop.h"
#include "platform/Files.h"
#include "platform/Lifetime.h"
#include "platform/Worker.h"
#include "status/JpegEncoder.h"
#include "status/StatusServer.h"

namespace kadrel {

// Follows a capture on the loop and hands the status server a snapshot whenever a figure
// changes: a frame stored, a second of the capture gone by, the capture started or ended. Each
// stored frame is read back, coded as JPEG and the free space measured on a worker; the loop never
// waits for the server or the worker. Loop thread only.
class CaptureStatus {
 public:
  // engine, files and server must outlive this.
  CaptureStatus(EventLoop& loop, const Files& files, Capture& engine, StatusServer& server);
  ~CaptureStatus();
  CaptureStatus(const CaptureStatus&) = delete;
  CaptureStatus& operator=(const CaptureStatus&) = delete;

  static constexpr int kJpegQuality = 85;

  // The capture is mirrored, and this many of its frames wait to be copied.
  void mirrorWaiting(std::size_t frames);

 private:
  void started();
  void frameStored(const CaptureProgress& progress);
  // Publishes again when the next whole second of the capture begins.
  void nextSecond();
  void codeFrame(const std::filesystem::path& file, int number);
  void publish();
  long long elapsedMs() const;
  std::optional<long long> remainingSeconds() const;

  EventLoop& loop_;
  const Files& files_;
  Capture& engine_;
  StatusServer& server_;
  Capture::ListenerId listener_;
  StatusSnapshot snapshot_;
  // Frame or time limit, as the capture runs by.
  LimitMode limit_ = LimitMode::User;
  long long limitValue_ = 0;
  long long intervalMs_ = 0;
  double lastFrameAt_ = 0;
  TaskId tick_ = 0;
  // The newest frame asked to be coded: an older one still queued is skipped.
  std::shared_ptr<std::atomic<int>> newestFrame_ = std::make_shared<std::atomic<int>>(0);
  JpegEncoder encoder_;
  std::unique_ptr<Worker> worker_;
  Lifetime lifetime_;
};

}  // namespace kadrel

#include "platform/BackgroundFileWriter.h"

#include <memory>
#include <utility>

namespace kadrel {

BackgroundFileWriter::BackgroundFileWriter(EventLoop& loop, Files& files, WorkerPool& workers,
                                           std::filesystem::path path)
    : loop_(loop), files_(files), workers_(workers), path_(std::move(path)) {}

BackgroundFileWriter::~BackgroundFileWriter() {
  std::unique_lock lock(onThePool_->mutex);
  onThePool_->ended.wait(lock, [this] { return !onThePool_->writing; });
}

void BackgroundFileWriter::write(std::string bytes, Written written) {
  if (!running_) return start({std::move(bytes), {std::move(written)}});
  // The text that waits is older than these bytes: whoever asked for it hears how they end.
  std::vector<Written> told = waiting_ ? std::move(waiting_->told) : std::vector<Written>();
  told.push_back(std::move(written));
  waiting_ = Pending{std::move(bytes), std::move(told)};
}

void BackgroundFileWriter::whenIdle(std::function<void()> idle) {
  if (!busy()) return idle();
  idle_.push_back(std::move(idle));
}

void BackgroundFileWriter::start(Pending pending) {
  running_ = std::move(pending.told);
  auto work = std::make_shared<BackgroundWork>(loop_);
  {
    std::lock_guard lock(onThePool_->mutex);
    onThePool_->writing = true;
  }
  workers_.run([&files = files_, path = path_, bytes = std::move(pending.bytes), work,
                onThePool = onThePool_,
                done = lifetime_.guard([this](const Status& status) { finished(status); })] {
    Status status = files.write(path, bytes);
    {
      std::lock_guard lock(onThePool->mutex);
      onThePool->writing = false;
      onThePool->ended.notify_all();
    }
    work->finish([status = std::move(status), done]() mutable { done(status); });
  });
}

void BackgroundFileWriter::finished(const Status& status) {
  std::vector<Written> told = std::move(*running_);
  running_.reset();
  if (waiting_) {
    Pending next = std::move(*waiting_);
    waiting_.reset();
    start(std::move(next));
  }
  for (const Written& written : told) {
    if (written) written(status);
  }
  if (busy()) return;
  for (auto& idle : std::exchange(idle_, {})) idle();
}

}  // namespace kadrel

#include "video/AsyncFileStream.h"

namespace kadrel {

void AsyncFileStream::State::fail(Status status) {
  {
    std::lock_guard lock(mutex);
    if (failure.ok()) failure = std::move(status);
  }
  // A failed file takes no more bytes: nobody waits for room any longer.
  drained.notify_all();
}

Status AsyncFileStream::State::current() const {
  std::lock_guard lock(mutex);
  return failure;
}

void AsyncFileStream::State::written(std::string bytes) {
  {
    std::lock_guard lock(mutex);
    inFlight -= bytes.size();
    if (spares.size() < kSpareBuffers) {
      bytes.clear();
      spares.push_back(std::move(bytes));
    }
  }
  drained.notify_all();
}

AsyncFileStream::AsyncFileStream(Worker& writer, EventLoop& loop, Files& files,
                                 std::size_t maxBytesInFlight)
    : writer_(writer), loop_(loop), state_(std::make_shared<State>(files, maxBytesInFlight)) {}

AsyncFileStream::~AsyncFileStream() {
  if (state_) writer_.run([state = state_] { state->file.reset(); });
}

void AsyncFileStream::open(const std::filesystem::path& target) {
  writer_.run([state = state_, target, work = std::make_shared<BackgroundWork>(loop_)] {
    Result<std::unique_ptr<OutputFile>> file = state->files.createOutput(target);
    if (file) {
      state->file = std::move(*file);
    } else {
      state->fail(file.status());
    }
  });
}

void AsyncFileStream::write(std::string bytes) {
  const std::size_t size = bytes.size();
  {
    std::unique_lock lock(state_->mutex);
    state_->drained.wait(lock, [&] {
      return !state_->failure.ok() || state_->inFlight == 0 ||
             state_->inFlight + size <= state_->maxBytesInFlight;
    });
    if (!state_->failure.ok()) return;
    state_->inFlight += size;
  }
  writer_.run([state = state_, bytes = std::move(bytes),
               work = std::make_shared<BackgroundWork>(loop_)]() mutable {
    if (state->file && state->current().ok()) {
      if (Status written = state->file->write(bytes); !written) state->fail(std::move(written));
    }
    state->written(std::move(bytes));
  });
}

std::string AsyncFileStream::spareBuffer() {
  std::lock_guard lock(state_->mutex);
  if (state_->spares.empty()) return {};
  std::string buffer = std::move(state_->spares.back());
  state_->spares.pop_back();
  return buffer;
}

Status AsyncFileStream::failure() const {
  return state_->current();
}

std::size_t AsyncFileStream::bytesInFlight() const {
  std::lock_guard lock(state_->mutex);
  return state_->inFlight;
}

void AsyncFileStream::close(BackgroundWork work, std::function<void(Status)> done) {
  finish(std::move(work), std::move(done), true);
}

void AsyncFileStream::discard(BackgroundWork work, std::function<void(Status)> done) {
  finish(std::move(work), std::move(done), false);
}

void AsyncFileStream::finish(BackgroundWork work, std::function<void(Status)> done, bool keep) {
  auto token = std::make_shared<BackgroundWork>(std::move(work));
  writer_.run([state = state_, token, done = std::move(done), keep]() mutable {
    Status status = state->current();
    if (keep && status.ok() && state->file) status = state->file->commit();
    // Not committed: the partial file goes with it.
    state->file.reset();
    if (!keep) status = Status();
    token->finish([done = std::move(done), status = std::move(status)] {
      if (done) done(status);
    });
  });
}

}  // namespace kadrel

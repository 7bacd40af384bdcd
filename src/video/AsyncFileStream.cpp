#include "video/AsyncFileStream.h"

#include <cerrno>
#include <cstring>
#include <future>
#include <system_error>

namespace kadrel {

namespace {

Status openFailure(const std::filesystem::path& path, int error) {
  return Status::failure("Cannot create " + path.string() + ": " + std::strerror(error) +
                         ". Choose a folder that exists and can be written to.");
}

Status writeFailure(const std::filesystem::path& path, int error) {
  return Status::failure("Cannot write " + path.string() + ": " + std::strerror(error) +
                         ". Free some storage or choose another folder, then try again.");
}

}  // namespace

void AsyncFileStream::State::fail(Status status) {
  std::lock_guard lock(mutex);
  if (failure.ok()) failure = std::move(status);
}

Status AsyncFileStream::State::current() const {
  std::lock_guard lock(mutex);
  return failure;
}

Status AsyncFileStream::State::closeFile() {
  if (!file) return current();
  if (std::fclose(file) != 0) fail(writeFailure(path, errno));
  file = nullptr;
  return current();
}

AsyncFileStream::AsyncFileStream(Worker& writer, EventLoop& loop) : writer_(writer), loop_(loop) {}

AsyncFileStream::~AsyncFileStream() {
  // A stream dropped without close() still lets go of its file, after the queued writes.
  if (state_) writer_.run([state = state_] { state->closeFile().ignoreFailure(); });
}

Status AsyncFileStream::open(const std::filesystem::path& path) {
  auto state = std::make_shared<State>();
  state->path = path;
  std::promise<Status> opened;
  auto result = opened.get_future();
  writer_.run([state, &opened] {
    state->file = std::fopen(state->path.c_str(), "wb");
    opened.set_value(state->file ? Status() : openFailure(state->path, errno));
  });
  Status status = result.get();
  if (status.ok()) state_ = std::move(state);
  return status;
}

void AsyncFileStream::write(std::string bytes) {
  writer_.run(
      [state = state_, bytes = std::move(bytes), work = std::make_shared<BackgroundWork>(loop_)] {
        if (!state->file || !state->current().ok()) return;
        if (std::fwrite(bytes.data(), 1, bytes.size(), state->file) != bytes.size()) {
          state->fail(writeFailure(state->path, errno));
        }
      });
}

Status AsyncFileStream::failure() const {
  return state_->current();
}

void AsyncFileStream::close(std::function<void(Status)> done) {
  finish(std::move(done), false);
}

void AsyncFileStream::discard(std::function<void(Status)> done) {
  finish(std::move(done), true);
}

void AsyncFileStream::finish(std::function<void(Status)> done, bool remove) {
  auto work = std::make_shared<BackgroundWork>(loop_);
  writer_.run([state = std::move(state_), work, done = std::move(done), remove]() mutable {
    Status status = state->closeFile();
    if (remove) {
      std::error_code error;
      std::filesystem::remove(state->path, error);
      status =
          error ? Status::failure("Cannot delete " + state->path.string() + ": " + error.message())
                : Status();
    }
    work->finish([done = std::move(done), status = std::move(status)] {
      if (done) done(status);
    });
  });
}

}  // namespace kadrel

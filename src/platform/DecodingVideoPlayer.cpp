#include "platform/DecodingVideoPlayer.h"

#include <algorithm>
#include <cmath>

namespace kadrel {

const char* playerStateName(PlayerState state) {
  switch (state) {
    case PlayerState::Empty:
      return "empty";
    case PlayerState::Loading:
      return "loading";
    case PlayerState::Ready:
      return "ready";
    case PlayerState::Playing:
      return "playing";
    case PlayerState::Paused:
      return "paused";
    case PlayerState::Failed:
      return "failed";
  }
  return "";
}

DecodingVideoPlayer::DecodingVideoPlayer(EventLoop& loop, VideoOpener opener)
    : loop_(loop), opener_(std::move(opener)) {}

DecodingVideoPlayer::~DecodingVideoPlayer() {
  ++generation_;
  loop_.cancel(presentTask_);
}

template <class Work, class Done>
void DecodingVideoPlayer::onWorker(Work work, Done done) {
  const unsigned generation = generation_;
  auto token = std::make_shared<BackgroundWork>(loop_);
  auto deliver = lifetime_.guard([this, generation, done = std::move(done)](const auto& result) {
    if (generation == generation_) done(result);
  });
  worker_.run([this, generation, token, work = std::move(work), deliver]() mutable {
    if (generation != generation_) return;
    token->finish([deliver, result = work()]() mutable { deliver(result); });
  });
}

// Drops the frames on their way and whatever the worker was asked for.
void DecodingVideoPlayer::restart() {
  ++generation_;
  loop_.cancel(presentTask_);
  presentTask_ = 0;
  ahead_.clear();
  decoding_ = 0;
  decodedAll_ = false;
  atEnd_ = false;
}

void DecodingVideoPlayer::load(const std::filesystem::path& path) {
  restart();
  message_.clear();
  duration_ = 0;
  frame_ = nullptr;
  setTime(0);
  setState(PlayerState::Loading);
  onWorker(
      [this, path]() -> Result<Opened> {
        decoder_.reset();
        Result<std::unique_ptr<VideoDecoder>> decoder = opener_(path);
        if (!decoder) return decoder.status();
        decoder_ = std::move(*decoder);
        Decoded first = decoder_->next();
        if (!first) return first.status();
        return Opened{decoder_->durationSeconds(), first->value_or(VideoFrame{})};
      },
      [this](const Result<Opened>& result) { opened(result); });
}

void DecodingVideoPlayer::opened(const Result<Opened>& result) {
  if (!result) return fail(result.error());
  duration_ = result->durationSeconds;
  show(result->first.bitmap);
  setState(PlayerState::Ready);
  decodeAhead();
}

void DecodingVideoPlayer::play() {
  if (state_ != PlayerState::Ready && state_ != PlayerState::Paused) return;
  if (atEnd_) seek(0);
  clockStartMs_ = loop_.now();
  mediaStartSeconds_ = currentTime_;
  setState(PlayerState::Playing);
  scheduleNext();
}

void DecodingVideoPlayer::pause() {
  if (state_ != PlayerState::Playing) return;
  loop_.cancel(presentTask_);
  presentTask_ = 0;
  setState(PlayerState::Paused);
}

void DecodingVideoPlayer::seek(double seconds) {
  if (state_ != PlayerState::Ready && state_ != PlayerState::Playing &&
      state_ != PlayerState::Paused) {
    return;
  }
  restart();
  const double target = std::clamp(seconds, 0.0, duration_);
  setTime(target);
  onWorker(
      [this, target]() -> Decoded {
        if (Status moved = decoder_->seek(target); !moved) return moved;
        return decoder_->next();
      },
      [this, target](const Decoded& result) { sought(result, target); });
}

void DecodingVideoPlayer::sought(const Decoded& result, double seconds) {
  if (!result) return fail(result.error());
  if (*result) show((*result)->bitmap);
  clockStartMs_ = loop_.now();
  mediaStartSeconds_ = seconds;
  decodeAhead();
  scheduleNext();
}

void DecodingVideoPlayer::clear() {
  restart();
  message_.clear();
  duration_ = 0;
  frame_ = nullptr;
  currentTime_ = 0;
  setState(PlayerState::Empty);
  onWorker(
      [this] {
        decoder_.reset();
        return true;
      },
      [](bool) {});
}

void DecodingVideoPlayer::decodeAhead() {
  while (!decodedAll_ && ahead_.size() + decoding_ < kFramesAhead) {
    ++decoding_;
    onWorker([this] { return decoder_->next(); },
             [this](const Decoded& result) {
               --decoding_;
               decoded(result);
             });
  }
}

void DecodingVideoPlayer::decoded(const Decoded& result) {
  if (!result) return fail(result.error());
  if (*result) {
    ahead_.push_back(**result);
  } else {
    decodedAll_ = true;
  }
  scheduleNext();
}

void DecodingVideoPlayer::scheduleNext() {
  if (state_ != PlayerState::Playing || presentTask_) return;
  double dueSeconds = 0;
  std::function<void()> step;
  if (!ahead_.empty()) {
    dueSeconds = ahead_.front().timeSeconds;
    step = [this] { presentNext(); };
  } else if (decodedAll_) {
    dueSeconds = duration_;
    step = [this] { reachEnd(); };
  } else {
    return;  // the next frame is still being decoded; decoded() comes back here
  }
  // Whole microseconds, so that 0.4 s after 0.35 s is 50 ms and not a hair more.
  const double dueMs =
      clockStartMs_ + std::round((dueSeconds - mediaStartSeconds_) * 1'000'000) / 1000;
  presentTask_ = loop_.delay(std::max(0.0, dueMs - loop_.now()), lifetime_.guard(std::move(step)));
}

void DecodingVideoPlayer::presentNext() {
  presentTask_ = 0;
  VideoFrame next = std::move(ahead_.front());
  ahead_.pop_front();
  show(next.bitmap);
  setTime(next.timeSeconds);
  decodeAhead();
  scheduleNext();
}

void DecodingVideoPlayer::reachEnd() {
  presentTask_ = 0;
  atEnd_ = true;
  setTime(duration_);
  setState(PlayerState::Ready);
}

void DecodingVideoPlayer::show(const BitmapPtr& bitmap) {
  frame_ = bitmap;
  if (onFrame) onFrame(frame_);
}

void DecodingVideoPlayer::setTime(double seconds) {
  currentTime_ = seconds;
  if (onTimeChange) onTimeChange(seconds);
}

void DecodingVideoPlayer::setState(PlayerState state) {
  if (state == state_) return;
  state_ = state;
  if (onStateChange) onStateChange(state);
}

void DecodingVideoPlayer::fail(const std::string& message) {
  restart();
  message_ = message;
  setState(PlayerState::Failed);
}

}  // namespace kadrel

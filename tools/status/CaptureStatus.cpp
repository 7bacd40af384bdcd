#include "status/CaptureStatus.h"

#include <algorithm>
#include <cmath>

#include "capture/CaptureSettings.h"
#include "format/Png.h"

namespace kadrel {

namespace {

using State = StatusSnapshot::State;

long long wholeSecondsUp(double ms) {
  return static_cast<long long>(std::ceil(std::max(0.0, ms) / 1000));
}

}  // namespace

CaptureStatus::CaptureStatus(EventLoop& loop, const Files& files, Capture& engine,
                             StatusServer& server)
    : loop_(loop),
      files_(files),
      engine_(engine),
      server_(server),
      worker_(std::make_unique<Worker>()) {
  CaptureListener listener;
  listener.started = lifetime_.guard([this] { started(); });
  listener.frameStored =
      lifetime_.guard([this](const CaptureProgress& progress) { frameStored(progress); });
  listener.stopped = lifetime_.guard([this](const std::string&) {
    snapshot_.state = State::Ended;
    loop_.cancel(tick_);
    publish();
  });
  listener_ = engine_.listen(std::move(listener));
  publish();
}

// Ending the lifetime first lets the worker skip what is queued while it is joined.
CaptureStatus::~CaptureStatus() {
  engine_.unlisten(listener_);
  loop_.cancel(tick_);
  lifetime_.end();
  worker_.reset();
}

void CaptureStatus::started() {
  const CaptureSettings settings = CaptureSettings::from(*engine_._captureSettings);
  limit_ = settings.limit;
  limitValue_ = settings.limitValue;
  intervalMs_ = engine_.captureTimerRatio;
  snapshot_.state = State::Capturing;
  snapshot_.frames = engine_.captureFrames;
  snapshot_.frameLimit =
      limit_ == LimitMode::Frame ? std::optional<long long>(limitValue_) : std::nullopt;
  snapshot_.intervalSeconds = intervalMs_ / 1000;
  lastFrameAt_ = loop_.now();
  publish();
  loop_.cancel(tick_);
  nextSecond();
  // A continued capture shows the last frame of its earlier run until it takes a new one.
  if (!engine_.captureArray.files.empty()) {
    codeFrame(engine_.captureArray.files.back(), snapshot_.frames);
  }
}

void CaptureStatus::frameStored(const CaptureProgress& progress) {
  snapshot_.frames = progress.frames;
  lastFrameAt_ = loop_.now();
  publish();
  if (!progress.file.empty()) codeFrame(progress.file, progress.frames);
}

void CaptureStatus::nextSecond() {
  const double elapsed = loop_.now() - engine_.captureDuration;
  const double untilNext = 1000 * (std::floor(elapsed / 1000) + 1) - elapsed;
  tick_ = loop_.delay(untilNext, lifetime_.guard([this] {
    publish();
    nextSecond();
  }));
}

void CaptureStatus::codeFrame(const std::filesystem::path& file, int number) {
  newestFrame_->store(number);
  auto work = std::make_shared<BackgroundWork>(loop_);
  worker_->run([this, file, number, work, newest = newestFrame_, alive = lifetime_.watch()] {
    // A dropped work token ends the work without a result.
    if (!alive.alive() || newest->load() != number) return;
    const std::uint64_t freeBytes = files_.freeSpace(file.parent_path());
    const Result<std::string> png = files_.read(file);
    Result<Bitmap> picture = png ? png::decode(*png) : Result<Bitmap>(png.status());
    Result<std::string> jpeg =
        picture ? encoder_.encode(*picture, kJpegQuality) : Result<std::string>(picture.status());
    auto coded = jpeg ? std::make_shared<const std::string>(std::move(*jpeg)) : nullptr;
    work->finish(lifetime_.guard([this, freeBytes, coded] {
      snapshot_.freeBytes = freeBytes;
      // A frame that cannot be read back leaves the one shown before.
      if (coded) snapshot_.frameJpeg = coded;
      publish();
    }));
  });
}

void CaptureStatus::mirrorWaiting(std::size_t frames) {
  snapshot_.mirrorWaiting = frames;
  publish();
}

void CaptureStatus::publish() {
  if (snapshot_.state != State::Waiting) {
    snapshot_.elapsedSeconds = elapsedMs() / 1000;
    snapshot_.remainingSeconds = remainingSeconds();
  }
  server_.publish(snapshot_);
}

long long CaptureStatus::elapsedMs() const {
  return static_cast<long long>(loop_.now() - engine_.captureDuration);
}

std::optional<long long> CaptureStatus::remainingSeconds() const {
  if (limit_ == LimitMode::User) return std::nullopt;
  if (snapshot_.state == State::Ended) return 0;
  if (limit_ == LimitMode::Time) return wholeSecondsUp(double(limitValue_ * 1000 - elapsedMs()));
  // The first frame comes at once, each further one an interval after the one before.
  const long long framesLeft = limitValue_ - snapshot_.frames;
  if (snapshot_.frames == 0) return wholeSecondsUp(double(framesLeft - 1) * intervalMs_);
  return wholeSecondsUp(double(framesLeft) * intervalMs_ - (loop_.now() - lastFrameAt_));
}

}  // namespace kadrel

#include "platform/ffmpeg/FfmpegCamera.h"

extern "C" {
#include <libavutil/frame.h>
}

#include <algorithm>
#include <mutex>
#include <optional>

#include "platform/Translation.h"

namespace kadrel {

namespace {

using Kind = CameraName::Kind;

// A file or a graph is read only when the loop asks, and the loop tells when a stream stalled:
// these reads need no deadline of their own.
constexpr auto kNoDeadline = std::chrono::hours(24);

// The picture a live reading has for the loop and not yet handed over. Any thread.
class LatestPicture {
 public:
  // Holds picture in place of the one held; true when none was held, so a handover is due.
  bool replace(FfmpegInput::Picture picture) {
    std::lock_guard lock(mutex_);
    const bool due = !held_;
    held_ = std::move(picture);
    return due;
  }
  FfmpegInput::Picture take() {
    std::lock_guard lock(mutex_);
    FfmpegInput::Picture taken = std::move(*held_);
    held_.reset();
    return taken;
  }

 private:
  std::mutex mutex_;
  std::optional<FfmpegInput::Picture> held_;
};

// Worker::run takes copyable jobs; the token of the background work rides along shared.
std::shared_ptr<BackgroundWork> backgroundWork(EventLoop& loop) {
  return std::make_shared<BackgroundWork>(loop);
}

}  // namespace

FfmpegCamera::FfmpegCamera(EventLoop& loop, CameraName name, const MonotonicClock& clock)
    : loop_(loop), name_(std::move(name)), interrupt_(clock) {}

FfmpegCamera::~FfmpegCamera() {
  interrupt_.stopping = true;
  if (retryTask_) loop_.cancel(retryTask_);
  if (dueTask_) loop_.cancel(dueTask_);
  if (stallTask_) loop_.cancel(stallTask_);
  // The queued jobs see the stop and end at once; then the thread is joined.
  worker_.reset();
}

bool FfmpegCamera::paced() const {
  return name_.kind == Kind::File || name_.kind == Kind::Filter;
}

bool FfmpegCamera::isSupported() const {
  return name_.present();
}

Status FfmpegCamera::open(int width, int height, double framesPerSecond) {
  if (worker_) return refusal_;
  mode_ = {width, height, framesPerSecond};
  worker_ = std::make_unique<Worker>();
  startOpening();
  return {};
}

int FfmpegCamera::pictureWidth() const {
  return latest_ ? latest_->width : 0;
}

void FfmpegCamera::startOpening() {
  if (!everOpened_) state_ = State::Opening;
  requestOpen();
}

void FfmpegCamera::requestOpen() {
  Arrival done = lifetime_.guard([this](Result<Picture> first, bool snapshot, bool refused) {
    opened(std::move(first), snapshot, refused);
  });
  worker_->run([this, work = backgroundWork(loop_), done] { openInput(*work, done); });
}

void FfmpegCamera::openInput(BackgroundWork& work, const Arrival& done) {
  // The worker runs its jobs in order: a reading given up on has ended before this one.
  interrupt_.abandoned = false;
  interrupt_.allow(kOpenTime);
  Result<std::unique_ptr<FfmpegInput>> input = FfmpegInput::open(name_, mode_, interrupt_, tally_);
  Result<Picture> first = input ? (*input)->next() : Result<Picture>(input.status());
  const bool refused = input && (*input)->refusedPicture();
  if (first && !first->frame) {
    first = Result<Picture>::failure(fillIn(tr("{1} offers no picture"), {(*input)->shownName()}));
  }
  // A snapshot address answers one picture per connection: the next grab asks anew.
  const bool snapshot = first && (*input)->isSnapshot();
  input_ = first && !snapshot ? std::move(*input) : nullptr;
  work.finish(
      [done, first = std::move(first), snapshot, refused] { done(first, snapshot, refused); });
}

void FfmpegCamera::opened(Result<Picture> first, bool snapshot, bool refused) {
  fetching_ = false;
  if (!first) {
    if (everOpened_) return lost(refused ? first.error() : std::string());
    state_ = State::Closed;
    refusal_ = first.status();
    if (onFailure) onFailure(first.error());
    return;
  }
  everOpened_ = true;
  state_ = State::Live;
  retryMs_ = kFirstRetryMs;
  show(*first);
  snapshot_ = snapshot;
  if (snapshot_) return;
  if (paced()) {
    runStartMs_ = loop_.now() - first->ptsMs;
    runLengthMs_ = first->ptsMs + first->durationMs;
    requestNext();
  } else {
    startLiveReading();
  }
}

void FfmpegCamera::requestNext() {
  Arrival done = lifetime_.guard([this](Result<Picture> picture, bool fromStart, bool refused) {
    pacedArrived(std::move(picture), fromStart, refused);
  });
  worker_->run([this, work = backgroundWork(loop_), done] { readPaced(*work, done); });
}

void FfmpegCamera::readPaced(BackgroundWork& work, const Arrival& done) {
  interrupt_.allow(kNoDeadline);
  Result<Picture> picture = input_ ? input_->next() : Result<Picture>(Picture{});
  bool fromStart = false;
  if (picture && !picture->frame && !interrupt_.stopping) {
    // The end of the file or graph: it plays again from its start.
    input_.reset();
    Result<std::unique_ptr<FfmpegInput>> again =
        FfmpegInput::open(name_, mode_, interrupt_, tally_);
    if (again) {
      input_ = std::move(*again);
      picture = input_->next();
      fromStart = true;
    } else {
      picture = again.status();
    }
  }
  work.finish([done, picture = std::move(picture), fromStart] { done(picture, fromStart, false); });
}

void FfmpegCamera::pacedArrived(Result<Picture> picture, bool fromStart, bool) {
  if (!picture || !picture->frame) return lost();
  const double now = loop_.now();
  // Played again, the input's first picture follows its last one by the last one's duration.
  if (fromStart) runStartMs_ += runLengthMs_;
  runLengthMs_ = picture->ptsMs + picture->durationMs;
  const double due = runStartMs_ + picture->ptsMs;
  if (due <= now) {
    // A loop that fell behind goes on from here rather than racing to catch up.
    runStartMs_ = now - picture->ptsMs;
    show(*picture);
    requestNext();
    return;
  }
  dueTask_ = loop_.delay(due - now, [this, picture = std::move(*picture)] {
    dueTask_ = 0;
    show(picture);
    requestNext();
  });
}

void FfmpegCamera::startLiveReading() {
  const int reading = ++reading_;
  auto deliver = lifetime_.guard([this, reading](const Picture& picture) {
    if (reading == reading_) show(picture);
  });
  auto ended = lifetime_.guard([this, reading](const std::string& refusal) {
    if (reading == reading_) lost(refusal);
  });
  watchForStall();
  // A camera faster than the loop must not queue pictures up: the loop is handed only the
  // latest, and a picture not yet shown is replaced by the next one.
  auto unshown = std::make_shared<LatestPicture>();
  worker_->run([this, deliver, ended, unshown] {
    readLive(
        [this, deliver, unshown](Picture picture) {
          if (!unshown->replace(std::move(picture))) return;
          loop_.post([deliver, unshown]() mutable { deliver(unshown->take()); });
        },
        [this, ended](std::string refusal) {
          loop_.post([ended, refusal = std::move(refusal)]() mutable { ended(refusal); });
        });
  });
}

void FfmpegCamera::readLive(const std::function<void(Picture)>& deliver,
                            const std::function<void(std::string refusal)>& ended) {
  std::string refusal;
  for (;;) {
    interrupt_.allow(kNoDeadline);
    Result<Picture> picture = input_->next();
    if (!picture && input_->refusedPicture()) refusal = picture.error();
    if (!picture || !picture->frame) break;
    deliver(std::move(*picture));
  }
  input_.reset();
  if (!interrupt_.stopping) ended(std::move(refusal));
}

void FfmpegCamera::watchForStall() {
  const double stallMs = std::chrono::duration<double, std::milli>(kStallTime).count();
  stallTask_ = loop_.delay(pictureTimeMs_ + stallMs - loop_.now(), [this, stallMs] {
    stallTask_ = 0;
    if (loop_.now() - pictureTimeMs_ < stallMs) return watchForStall();
    // A camera that hangs may keep its connection open: the reader is told to give up, and
    // whatever it still delivers is dropped.
    interrupt_.abandoned = true;
    ++reading_;
    lost();
  });
}

void FfmpegCamera::lost(const std::string& refusal) {
  if (!refusal.empty() && onWarning) onWarning(refusal);
  if (stallTask_) loop_.cancel(stallTask_);
  stallTask_ = 0;
  state_ = State::Away;
  retryTask_ = loop_.delay(retryMs_, [this] {
    retryTask_ = 0;
    startOpening();
  });
  retryMs_ = std::min(retryMs_ * 2, kLongestRetryMs);
}

void FfmpegCamera::show(const Picture& picture) {
  latest_ = picture.frame;
  pictureTimeMs_ = loop_.now();
}

BitmapPtr FfmpegCamera::grab(int width, int height) {
  if (snapshot_ && state_ == State::Live && !fetching_) {
    fetching_ = true;
    requestOpen();
  }
  if (!latest_ || width <= 0 || height <= 0) return nullptr;
  std::unique_ptr<PictureScaler>& scaler = scalers_[{width, height}];
  if (!scaler) scaler = std::make_unique<PictureScaler>(width, height);
  return scaler->convert(latest_);
}

}  // namespace kadrel

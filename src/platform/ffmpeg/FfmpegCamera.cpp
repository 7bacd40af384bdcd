#include "platform/ffmpeg/FfmpegCamera.h"

extern "C" {
#include <libavutil/frame.h>
}

#include <algorithm>
#include <limits>
#include <mutex>
#include <utility>

#include "platform/Translation.h"

namespace kadrel {

namespace {

using Kind = CameraName::Kind;

// A file or a graph is read only when the loop asks, and the loop tells when a stream stalled:
// these reads need no deadline of their own.
constexpr auto kNoDeadline = std::chrono::hours(24);

// A time from a picture's stamp and one from the frame rate differ in their last bits: within
// this they are the same moment.
constexpr double kSameMomentMs = 1e-6;

// Worker::run takes copyable jobs; the token of the background work rides along shared.
std::shared_ptr<BackgroundWork> backgroundWork(EventLoop& loop) {
  return std::make_shared<BackgroundWork>(loop);
}

}  // namespace

// What the worker hands the loop: its latest result, held until the loop takes it. The worker
// tells the loop of a result only when the loop, finding none, asked to be told. Any thread.
template <class T>
class FfmpegCamera::Handover {
 public:
  // Holds result in place of the one held; true when the loop asked to be told of it.
  bool put(T result) {
    std::lock_guard lock(mutex_);
    held_ = std::move(result);
    return std::exchange(asked_, false);
  }
  std::optional<T> take() {
    std::lock_guard lock(mutex_);
    return std::exchange(held_, std::nullopt);
  }
  // What is held, or nothing, and then the next put() tells.
  std::optional<T> takeOrAsk() {
    std::lock_guard lock(mutex_);
    asked_ = !held_;
    return std::exchange(held_, std::nullopt);
  }

 private:
  std::mutex mutex_;
  std::optional<T> held_;
  bool asked_ = false;
};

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

double FfmpegCamera::displayFrameMs() const {
  return 1000 / loop_.frameRate();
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
  Opened done = lifetime_.guard([this](Result<Picture> first, bool snapshot, bool refused) {
    opened(std::move(first), snapshot, refused);
  });
  worker_->run([this, work = backgroundWork(loop_), done] { openInput(*work, done); });
}

void FfmpegCamera::openInput(BackgroundWork& work, const Opened& done) {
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
    nextPaced_ = std::make_shared<Handover<PacedPicture>>();
    requestNext();
  } else {
    startLiveReading();
  }
}

void FfmpegCamera::requestNext() {
  // A live view draws on display frames: a picture over before the next one would never show.
  const double skipUntilMs = liveView_ ? loop_.now() + displayFrameMs() - runStartMs_
                                       : -std::numeric_limits<double>::infinity();
  auto told = lifetime_.guard([this] { takePaced(); });
  worker_->run([this, work = backgroundWork(loop_), handover = nextPaced_, told, skipUntilMs] {
    // Unless the loop came for the picture before it was ready, the loop takes it when it is
    // due: the work ends without waking the loop.
    if (handover->put(readPaced(skipUntilMs))) work->finish(told);
  });
  if (liveView_) return;
  // The next picture is due when the one shown ends: one timer takes and shows it.
  dueTask_ = loop_.delay(runStartMs_ + runLengthMs_ - loop_.now(), [this] {
    dueTask_ = 0;
    takeDue();
  });
}

FfmpegCamera::PacedPicture FfmpegCamera::readPaced(double skipUntilMs) {
  interrupt_.allow(kNoDeadline);
  bool fromStart = false;
  Result<Picture> picture = nextPaced(fromStart);
  while (!fromStart && picture && picture->frame &&
         picture->ptsMs + picture->durationMs <= skipUntilMs) {
    picture = nextPaced(fromStart);
  }
  return {std::move(picture), fromStart};
}

Result<FfmpegCamera::Picture> FfmpegCamera::nextPaced(bool& fromStart) {
  Result<Picture> picture = input_ ? input_->next() : Result<Picture>(Picture{});
  if (!picture || picture->frame || interrupt_.stopping) return picture;
  // The end of the file or graph: it plays again from its start.
  input_.reset();
  Result<std::unique_ptr<FfmpegInput>> again = FfmpegInput::open(name_, mode_, interrupt_, tally_);
  if (!again) return again.status();
  input_ = std::move(*again);
  fromStart = true;
  return input_->next();
}

void FfmpegCamera::takeDue() {
  if (std::optional<PacedPicture> next = nextPaced_->takeOrAsk()) pacedArrived(std::move(*next));
}

void FfmpegCamera::takePaced() {
  if (!nextPaced_) return;
  if (std::optional<PacedPicture> next = nextPaced_->take()) pacedArrived(std::move(*next));
}

void FfmpegCamera::pacedArrived(PacedPicture next) {
  if (!next.picture || !next.picture->frame) return lost();
  // Played again, the input's first picture follows its last one by the last one's duration.
  if (next.fromStart) runStartMs_ += runLengthMs_;
  runLengthMs_ = next.picture->ptsMs + next.picture->durationMs;
  pending_ = std::move(*next.picture);
  if (!liveView_) showOnTime();
}

void FfmpegCamera::showOnTime() {
  if (dueTask_) loop_.cancel(dueTask_);
  dueTask_ = 0;
  const double now = loop_.now();
  const double due = runStartMs_ + pending_->ptsMs;
  if (due <= now + kSameMomentMs) {
    // A loop that fell behind goes on from here rather than racing to catch up.
    runStartMs_ = now - pending_->ptsMs;
    return showPending();
  }
  dueTask_ = loop_.delay(due - now, [this] {
    dueTask_ = 0;
    showPending();
  });
}

void FfmpegCamera::showWhenDue() {
  takePaced();
  if (!pending_) return;
  const double now = loop_.now();
  const double due = runStartMs_ + pending_->ptsMs;
  // The display frame nearest to its time shows it.
  if (due > now + displayFrameMs() / 2) return;
  // A whole picture late, the worker cannot keep up: it goes on from here.
  if (now - due >= pending_->durationMs) runStartMs_ = now - pending_->ptsMs;
  showPending();
}

void FfmpegCamera::showPending() {
  show(*pending_);
  pending_.reset();
  requestNext();
}

void FfmpegCamera::setLiveView(bool shown) {
  if (shown == liveView_) return;
  liveView_ = shown;
  if (!nextPaced_) return;
  if (shown) {
    if (dueTask_) loop_.cancel(dueTask_);
    dueTask_ = 0;
    return;
  }
  // Timers again: the picture waiting shows on time, or the next one once the worker has it.
  if (pending_) return showOnTime();
  takeDue();
}

void FfmpegCamera::takeNewest() {
  if (!newest_) return;
  if (std::optional<Picture> picture = newest_->take()) show(*picture);
}

void FfmpegCamera::startLiveReading() {
  const int reading = ++reading_;
  auto ended = lifetime_.guard([this, reading](const std::string& refusal) {
    if (reading != reading_) return;
    takeNewest();
    lost(refusal);
  });
  watchForStall();
  // A camera faster than the loop must not queue pictures up: the slot holds the newest, and
  // the loop takes it when it asks for a picture.
  newest_ = std::make_shared<Handover<Picture>>();
  worker_->run([this, ended, newest = newest_] {
    readLive(*newest, [this, ended](std::string refusal) {
      loop_.post([ended, refusal = std::move(refusal)]() mutable { ended(refusal); });
    });
  });
}

void FfmpegCamera::readLive(Handover<Picture>& newest,
                            const std::function<void(std::string refusal)>& ended) {
  std::string refusal;
  for (;;) {
    interrupt_.allow(kNoDeadline);
    Result<Picture> picture = input_->next();
    if (!picture && input_->refusedPicture()) refusal = picture.error();
    if (!picture || !picture->frame) break;
    newest.put(std::move(*picture));
  }
  input_.reset();
  if (!interrupt_.stopping) ended(std::move(refusal));
}

void FfmpegCamera::watchForStall() {
  const double stallMs = std::chrono::duration<double, std::milli>(kStallTime).count();
  stallTask_ = loop_.delay(pictureTimeMs_ + stallMs - loop_.now(), [this, stallMs] {
    stallTask_ = 0;
    takeNewest();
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
  if (dueTask_) loop_.cancel(dueTask_);
  dueTask_ = 0;
  newest_.reset();
  nextPaced_.reset();
  pending_.reset();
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
  if (!paced()) {
    takeNewest();
  } else if (liveView_) {
    showWhenDue();
  } else {
    // A picture whose time has come shows even when its timer is still to run.
    takePaced();
  }
  if (!latest_ || width <= 0 || height <= 0) return nullptr;
  std::unique_ptr<PictureScaler>& scaler = scalers_[{width, height}];
  if (!scaler) scaler = std::make_unique<PictureScaler>(width, height);
  return scaler->convert(latest_);
}

}  // namespace kadrel

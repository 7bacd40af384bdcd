#include "video/RenderPipeline.h"

#include <algorithm>
#include <chrono>
#include <string>

#include "platform/Translation.h"
#include "platform/WorkerPool.h"

namespace kadrel {

namespace {

constexpr std::size_t kBytesPerPixel = 4;
// Files larger than this leave no memory behind on the thread that read them.
constexpr std::size_t kMaxKeptFileBytes = std::size_t{64} << 20;

}  // namespace

Status RenderPipeline::unreadable(std::size_t number, const DecodedImage& image) {
  return Status::failure(
      fillIn(tr("Cannot read frame {1} ({2}): {3}. Check that it is a PNG file."),
             {std::to_string(number), image.path.string(), image.error}));
}

DecodedImage RenderPipeline::decodeFrame(const Files& files, const std::filesystem::path& path,
                                         FramePool& pool) {
  // The file bytes of one frame per thread are kept for the next: fresh memory of that size
  // costs a page fault per 4 KiB, more than reading the file.
  thread_local std::string kept;
  DecodedImage result{path, nullptr, {}};
  Result<std::string> bytes = files.read(path, Files::kMaxReadBytes, std::move(kept));
  if (!bytes) {
    result.error = bytes.error();
    return result;
  }
  if (auto bitmap = png::decode(*bytes, {}, pool.take())) {
    result.bitmap = pool.share(std::move(*bitmap));
  } else {
    result.error = tr("not a readable PNG picture");
  }
  if (bytes->capacity() <= kMaxKeptFileBytes) kept = std::move(*bytes);
  return result;
}

RenderPipeline::RenderPipeline(EventLoop& loop, Files& files, SimpleFlvWriter& writer,
                               WorkerPool& workers)
    : loop_(loop),
      files_(files),
      flv_(writer),
      workers_(workers),
      nextWriter_(&writer),
      writer_(&writer) {}

RenderPipeline::~RenderPipeline() {
  if (running_ && writer_->isOpen()) writer_->discardFile([](Status) {}).ignoreFailure();
}

// --- frames from files ---

void RenderPipeline::renderFiles(const std::filesystem::path& output,
                                 std::vector<std::filesystem::path> frames, Listener listener) {
  ++run_;
  listener_ = std::move(listener);
  output_ = output;
  running_ = true;
  writer_ = nextWriter_;
  fromFiles_ = true;
  frames_ = std::move(frames);
  total_ = frames_.size();
  requested_ = handedOver_ = saved_ = 0;
  coding_ = false;
  sizeWarned_ = false;
  // The size of the pictures is known only from the first one: it comes alone.
  decodeAhead_ = 1;
  arrived_.clear();
  deflicker_.reset();
  if (nextDeflickerWindow_ > 0) deflicker_.emplace(total_, nextDeflickerWindow_);
  stamp_ = nextStamp_;
  undatedSaid_ = false;
  lightRequested_ = measuring_ = 0;
  lightsAhead_.clear();
  unlit_.clear();
  if (frames_.empty()) {
    fail(Status::failure(tr("There are no frames to render.")));
    return;
  }
  decodeAhead();
}

void RenderPipeline::decodeAhead() {
  while (requested_ < total_ && requested_ - handedOver_ < picturesAhead()) decode(requested_++);
}

// A deflickered frame waits for the pictures of its window, and the first frame's window
// reaches furthest: the pictures held shrink to what the next frame needs after it.
std::size_t RenderPipeline::picturesAhead() const {
  if (!deflicker_ || handedOver_ >= total_) return decodeAhead_;
  const auto threads = static_cast<std::size_t>(workers_.threads());
  return std::min(decodeAhead_, deflicker_->windowEnd(handedOver_) - handedOver_ + threads);
}

// The light of frame index (from 0), or why its picture could not be read.
Result<FrameLight> RenderPipeline::lightOf(std::size_t index, const DecodedImage& image) {
  if (!image.bitmap) return unreadable(index + 1, image);
  return Deflicker::measure(*image.bitmap);
}

bool RenderPipeline::stampPicture(const TimeStamp& stamp, DecodedImage& image) {
  if (!image.bitmap) return false;
  const bool undated = !image.bitmap->takenAt();
  FrameTime taken;
  if (undated) {
    const auto modified = std::chrono::file_clock::to_sys(Files::entryOf(image.path).modified);
    taken = FrameTime::at(
        std::chrono::duration_cast<std::chrono::milliseconds>(modified.time_since_epoch()).count());
  } else {
    taken = *image.bitmap->takenAt();
  }
  if (Status drawn = stamp.draw(*image.bitmap, taken); !drawn) {
    image.error = drawn.error();
    image.bitmap.reset();
  }
  return undated;
}

void RenderPipeline::noteUndated(std::size_t index, const std::filesystem::path& file) {
  if (undatedSaid_) return;
  undatedSaid_ = true;
  if (listener_.undated) listener_.undated(index + 1, file);
}

void RenderPipeline::decode(std::size_t index) {
  auto work = std::make_shared<BackgroundWork>(loop_);
  auto done = lifetime_.guard([this, run = run_, index](DecodedImage image,
                                                        std::optional<Result<FrameLight>> light,
                                                        bool undated) {
    if (run == run_) decoded(index, std::move(image), std::move(light), undated);
  });
  // A frame whose light is not yet on its way is measured while its picture is at hand.
  const bool measure = deflicker_ && index >= lightRequested_;
  if (measure) lightRequested_ = index + 1;
  // A deflickered picture is stamped once its light is evened out, not here.
  std::shared_ptr<const TimeStamp> stamp = deflicker_ ? nullptr : stamp_;
  workers_.run([&files = files_, path = frames_[index], index, measure, stamp = std::move(stamp),
                work, done, pool = framePool_]() mutable {
    DecodedImage image = decodeFrame(files, path, *pool);
    std::optional<Result<FrameLight>> light;
    if (measure) light = lightOf(index, image);
    const bool undated = stamp && stampPicture(*stamp, image);
    work->finish(
        [image = std::move(image), light = std::move(light), undated,
         done = std::move(done)]() mutable { done(std::move(image), std::move(light), undated); });
  });
}

void RenderPipeline::decoded(std::size_t index, DecodedImage image,
                             std::optional<Result<FrameLight>> light, bool undated) {
  if (!running_) return;
  if (undated) noteUndated(index, image.path);
  if (index == 0 && image.bitmap) sizeBudget(*image.bitmap);
  if (!deflicker_) {
    arrived_.emplace(index, std::move(image));
    codeNextFile();
    return;
  }
  if (light) lightsAhead_.emplace(index, std::move(*light));
  if (!addLights()) return;
  if (!image.bitmap) {
    // Its light was measured from an earlier reading: it fails in its turn.
    arrived_.emplace(index, std::move(image));
    codeNextFile();
    return;
  }
  hold(index, std::move(image));
  readAhead();
}

void RenderPipeline::sizeBudget(const Bitmap& first) {
  const std::size_t frameBytes =
      std::max<std::size_t>(kBytesPerPixel * first.width() * first.height(), 1);
  const std::size_t fits = std::max<std::size_t>(kDecodeBudgetBytes / frameBytes, 1);
  const auto parallel = static_cast<std::size_t>(workers_.threads()) + 1;
  decodeAhead_ = deflicker_ ? fits : std::min(fits, parallel);
}

// --- deflickered renders ---

void RenderPipeline::readAhead() {
  decodeAhead();
  measureAhead();
}

// The light the next frame to code needs beyond the pictures the budget holds.
void RenderPipeline::measureAhead() {
  if (handedOver_ >= total_) return;
  const std::size_t needed = deflicker_->windowEnd(handedOver_);
  const auto threads = static_cast<std::size_t>(workers_.threads());
  while (lightRequested_ < needed && measuring_ < threads) measure(lightRequested_++);
}

void RenderPipeline::measure(std::size_t index) {
  ++measuring_;
  auto work = std::make_shared<BackgroundWork>(loop_);
  auto done = lifetime_.guard([this, run = run_, index](Result<FrameLight> light) {
    if (run == run_) measured(index, std::move(light));
  });
  // The next frame to code waits on this light, not on the pictures decoded for later frames.
  workers_.runSoon(
      [&files = files_, path = frames_[index], index, work, done, pool = framePool_]() mutable {
        Result<FrameLight> light = lightOf(index, decodeFrame(files, path, *pool));
        work->finish([light = std::move(light), done = std::move(done)]() mutable {
          done(std::move(light));
        });
      });
}

void RenderPipeline::measured(std::size_t index, Result<FrameLight> light) {
  --measuring_;
  if (!running_) return;
  lightsAhead_.emplace(index, std::move(light));
  if (addLights()) readAhead();
}

// A picture is scaled once its gain is known.
void RenderPipeline::hold(std::size_t index, DecodedImage image) {
  if (index >= deflicker_->known()) {
    unlit_.emplace(index, std::move(image));
    return;
  }
  scale(index, std::move(image));
}

// Hands the deflicker the lights that follow those it has, in frame order, and scales the
// pictures whose gains that makes known. False when a frame's light cannot be measured: the
// render has failed with its message.
bool RenderPipeline::addLights() {
  for (auto next = lightsAhead_.begin();
       next != lightsAhead_.end() && next->first == deflicker_->added();
       next = lightsAhead_.erase(next)) {
    if (!next->second) {
      fail(next->second.status());
      return false;
    }
    deflicker_->add(*next->second);
  }
  while (!unlit_.empty() && unlit_.begin()->first < deflicker_->known()) {
    auto picture = unlit_.extract(unlit_.begin());
    scale(picture.key(), std::move(picture.mapped()));
  }
  return true;
}

void RenderPipeline::scale(std::size_t index, DecodedImage image) {
  auto work = std::make_shared<BackgroundWork>(loop_);
  auto done = lifetime_.guard([this, run = run_, index](DecodedImage scaled, bool undated) {
    if (run != run_ || !running_) return;
    if (undated) noteUndated(index, scaled.path);
    arrived_.emplace(index, std::move(scaled));
    codeNextFile();
  });
  workers_.runSoon([gain = deflicker_->gain(index), stamp = stamp_, image = std::move(image), work,
                    done]() mutable {
    Deflicker::apply(gain, *image.bitmap);
    const bool undated = stamp && stampPicture(*stamp, image);
    work->finish([image = std::move(image), undated, done = std::move(done)]() mutable {
      done(std::move(image), undated);
    });
  });
}

// --- frames from files, in order ---

void RenderPipeline::codeNextFile() {
  const auto next = arrived_.find(handedOver_);
  if (coding_ || next == arrived_.end()) return;
  if (listener_.stopRequested && listener_.stopRequested()) {
    cancel();
    return;
  }
  const DecodedImage image = std::move(next->second);
  arrived_.erase(next);
  const std::size_t number = handedOver_ + 1;
  if (!image.bitmap) {
    fail(unreadable(number, image));
    return;
  }
  if (number == 1) {
    const double rate = listener_.frameRate ? listener_.frameRate() : 0;
    if (Status started = startVideo(*image.bitmap, rate, total_); !started) {
      fail(started);
      return;
    }
    if (listener_.firstFrame) listener_.firstFrame(image.bitmap);
  } else if (!sizeWarned_ &&
             (image.bitmap->width() != width_ || image.bitmap->height() != height_)) {
    sizeWarned_ = true;
    if (listener_.sizeDiffers) listener_.sizeDiffers(number, image.path, *image.bitmap);
  }
  coding_ = true;
  ++handedOver_;
  BitmapPtr frame = image.bitmap;
  if (Status handed = save(number, frame); !handed) {
    fail(handed);
    return;
  }
  deflicker_ ? readAhead() : decodeAhead();
}

// --- pictures handed over ---

Status RenderPipeline::beginPictures(const std::filesystem::path& output, const Bitmap& first,
                                     double frameRate, std::size_t frames, Listener listener) {
  if (running_) return Status::failure(tr("Another render is still running."));
  output_ = output;
  writer_ = nextWriter_;
  if (Status started = startVideo(first, frameRate, frames); !started) return started;
  ++run_;
  listener_ = std::move(listener);
  running_ = true;
  fromFiles_ = false;
  total_ = frames;
  given_ = handedOver_ = saved_ = 0;
  lastGiven_ = false;
  stamp_ = nextStamp_;
  waitingPictures_.clear();
  return {};
}

void RenderPipeline::addPicture(BitmapPtr frame) {
  if (!running_ || fromFiles_) return;
  const std::size_t index = given_++;
  if (stamp_ && frame && frame->takenAt()) {
    stampCopy(index, std::move(frame));
    return;
  }
  waitingPictures_.emplace(index, std::move(frame));
  saveInOrder();
}

void RenderPipeline::endPictures() {
  if (!running_ || fromFiles_) return;
  lastGiven_ = true;
  if (saved_ == given_) close();
}

// The picture stays the caller's as it is: the stamp goes on a copy, on a worker.
void RenderPipeline::stampCopy(std::size_t index, BitmapPtr frame) {
  auto work = std::make_shared<BackgroundWork>(loop_);
  auto done = lifetime_.guard([this, run = run_, index](Result<BitmapPtr> stamped) {
    if (run != run_ || !running_) return;
    if (!stamped) {
      fail(stamped.status());
      return;
    }
    waitingPictures_.emplace(index, std::move(*stamped));
    saveInOrder();
  });
  workers_.run([stamp = stamp_, frame = std::move(frame), work, done]() mutable {
    auto copy = std::make_shared<Bitmap>(*frame);
    const Status drawn = stamp->draw(*copy, *frame->takenAt());
    Result<BitmapPtr> stamped = drawn ? Result<BitmapPtr>(std::move(copy)) : drawn;
    work->finish([stamped = std::move(stamped), done = std::move(done)]() mutable {
      done(std::move(stamped));
    });
  });
}

void RenderPipeline::saveInOrder() {
  for (auto next = waitingPictures_.find(handedOver_); next != waitingPictures_.end();
       next = waitingPictures_.find(handedOver_)) {
    BitmapPtr frame = std::move(next->second);
    waitingPictures_.erase(next);
    if (Status handed = save(++handedOver_, std::move(frame)); !handed) {
      fail(handed);
      return;
    }
  }
}

// --- both ---

Status RenderPipeline::startVideo(const Bitmap& first, double frameRate, std::size_t frames) {
  width_ = first.width();
  height_ = first.height();
  const double seconds = frameRate > 0 ? static_cast<double>(frames) / frameRate : 0;
  return writer_->createFile(loop_, output_, width_, height_, frameRate, seconds);
}

Status RenderPipeline::save(std::size_t number, BitmapPtr frame) {
  return writer_->saveFrame(frame, lifetime_.guard([this, run = run_, number, frame](Status saved) {
    if (run == run_) frameSaved(number, frame, saved);
  }));
}

void RenderPipeline::frameSaved(std::size_t number, const BitmapPtr& frame, const Status& saved) {
  coding_ = false;
  ++saved_;
  if (!saved) {
    fail(saved);
    return;
  }
  const int run = run_;
  if (listener_.frameSaved) listener_.frameSaved(number, frame);
  // The notice may have cancelled this render (or ended it and begun another).
  if (!running_ || run != run_) return;
  if (fromFiles_) {
    if (saved_ == total_) {
      close();
    } else {
      codeNextFile();
    }
  } else if (lastGiven_ && saved_ == given_) {
    close();
  }
}

void RenderPipeline::close() {
  Status closing = writer_->closeFile(lifetime_.guard([this, run = run_](Status closed) {
    if (run == run_) end([this, closed] { listener_.finished(closed); });
  }));
  if (!closing) fail(closing);
}

void RenderPipeline::fail(Status failure) {
  abandon([this, failure] {
    if (listener_.finished) listener_.finished(failure);
  });
}

void RenderPipeline::cancel() {
  if (!running_) return;
  abandon([this] {
    if (listener_.stopped) listener_.stopped();
  });
}

// Drops the unfinished video and what is still on its way, then gives notice.
void RenderPipeline::abandon(std::function<void()> notice) {
  auto ending = lifetime_.guard([this, run = ++run_, notice = std::move(notice)](auto&&...) {
    if (run == run_) end(notice);
  });
  if (!writer_->isOpen()) {
    loop_.post(ending);
    return;
  }
  writer_->discardFile(ending).ignoreFailure();
}

void RenderPipeline::end(std::function<void()> notice) {
  running_ = false;
  arrived_.clear();
  waitingPictures_.clear();
  lightsAhead_.clear();
  unlit_.clear();
  frames_.clear();
  framePool_->clear();
  // The notice may start the next render, which sets everything anew.
  notice();
}

}  // namespace kadrel

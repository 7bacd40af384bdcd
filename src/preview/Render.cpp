#include "preview/Render.h"

#include <cstdlib>

#include "format/Png.h"
#include "platform/WorkerPool.h"
#include "video/PngSequenceWriter.h"
#include "video/TimeStamp.h"

#include "media/VideoList.h"
#include "settings/SettingsValues.h"

namespace kadrel {

namespace {

constexpr const char* kFailedPrefix = "Rendering failed: ";

}  // namespace

Render::Render(Services& context, Capture& capture, SimpleFlvWriter& writer)
    : flvWritter(writer),
      xmlDescriptor(VideoList::descriptorTemplate()),
      context_(context),
      capture_(capture),
      mp4Writer_(context.files),
      sequenceWriter_(context.files),
      flvAndMp4_(
          context.files, writer, mp4Writer_,
          [](const std::filesystem::path& flv) { return VideoList::companionPath(flv, ".mp4"); }),
      pipeline_(context.loop, context.files, writer, *context.workers) {}

Render::~Render() = default;

std::string Render::refusalText(RenderRefusal refusal) {
  switch (refusal) {
    case RenderRefusal::Busy:
      return "Another render is still running: wait for it to end or cancel it";
    case RenderRefusal::NoFrames:
      return "There are no frames to render";
    case RenderRefusal::CopiedAlready:
      return "You cannot render this project twice";
  }
  return {};
}

Render::ListenerId Render::listen(RenderListener listener) {
  return listeners_.add(std::move(listener));
}

void Render::unlisten(ListenerId id) {
  listeners_.remove(id);
}

void Render::tell(const RenderListener& starter,
                  const std::function<void(const RenderListener&)>& reportTo) {
  reportTo(starter);
  listeners_.each(reportTo);
}

template <class Member, class... Args>
void Render::report(Member member, const Args&... args) {
  const RenderListener starter = starter_;
  tell(starter, [&](const RenderListener& listener) {
    if (const auto& callback = listener.*member) callback(args...);
  });
}

// --- starting ---

void Render::begin(const RenderStart& start, RenderListener starter) {
  busy_ = true;
  renderFrame = 0;
  starter_ = std::move(starter);
  running_ = start;
  lastProgress_ = RenderProgress{start.source, start.entry, 0, start.total, nullptr};
  report(&RenderListener::started, start);
}

std::optional<RenderRefusal> Render::renderBitmapLapse(const RenderRequest& request,
                                                       RenderListener starter) {
  // A library row's mode names files; with no files there is nothing to do.
  if (request.mode == RenderMode::VideoOnList) return std::nullopt;
  if (busy_) return RenderRefusal::Busy;
  if (capture_.captureArray.bitmaps.empty()) return RenderRefusal::NoFrames;
  // The frames as they are now: a capture started meanwhile makes a new list.
  bitmaps_ = capture_.captureArray.bitmaps;
  const bool video = request.mode == RenderMode::Video;
  begin({RenderSource::Memory, request.mode, {}, static_cast<int>(bitmaps_.size())},
        std::move(starter));
  // A sequence is written at its own pace, whatever the rate chosen for videos.
  const double fps = !video ? 1000.0 / kSequenceTickMs
                            : (request.frameRate ? request.frameRate().value_or(settingsFrameRate())
                                                 : settingsFrameRate());
  if (video) {
    renderFile = VideoList::freeVideoPath(context_.files, context_.appDir, request.name);
    thumbnailFrame_ = bitmaps_.front();
    chooseWriter();
  } else {
    renderDir = VideoList::freeFolderPath(context_.files, context_.appDir, request.name);
    pipeline_.useWriter(sequenceWriter_);
  }
  if (Status started = pipeline_.beginPictures(video ? renderFile : renderDir, *bitmaps_.front(),
                                               fps, bitmaps_.size(), videoListener());
      !started) {
    failed(started.error());
    return std::nullopt;
  }
  startTimer(1000.0 / fps, &Render::pictureTick);
  return std::nullopt;
}

std::optional<RenderRefusal> Render::renderFileLapse(const RenderRequest& request,
                                                     RenderListener starter) {
  if (request.mode == RenderMode::Sequence) return copySequence(request, std::move(starter));
  if (busy_) return RenderRefusal::Busy;
  if (request.frames.empty()) return RenderRefusal::NoFrames;
  const bool library = request.mode == RenderMode::VideoOnList;
  frameRate_ = request.frameRate;
  begin({library ? RenderSource::Library : RenderSource::Files, request.mode, request.entry,
         static_cast<int>(request.frames.size())},
        std::move(starter));
  renderFile = VideoList::freeVideoPath(context_.files, context_.appDir, request.name);
  RenderPipeline::Listener listener = videoListener();
  listener.frameRate = [this] {
    const auto chosen = frameRate_ ? frameRate_() : std::nullopt;
    return chosen.value_or(settingsFrameRate());
  };
  // A cancel takes effect when the next picture is ready.
  listener.stopRequested = [this] { return renderFrame >= kCancelMarker; };
  listener.firstFrame = [this](const BitmapPtr& first) { thumbnailFrame_ = first; };
  listener.frameSaved = [this](std::size_t done, const BitmapPtr& frame) {
    if (renderFrame < kCancelMarker) renderFrame = static_cast<int>(done);
    tempBitData = frame;
    reportProgress(static_cast<int>(done), frame);
  };
  chooseWriter();
  pipeline_.renderFiles(renderFile, request.frames, std::move(listener));
  return std::nullopt;
}

bool Render::exportsMp4() const {
  return context_.config.get(Config::kExportMp4) == "yes";
}

void Render::chooseWriter() {
  // The time stamp the settings ask for when the render starts.
  pipeline_.useStamp(
      TimeStamp::fromSetting(context_.settings ? context_.settings->value("stamp") : ""));
  if (exportsMp4()) {
    pipeline_.useWriter(flvAndMp4_);
  } else {
    pipeline_.useWriter(flvWritter);
  }
}

RenderPipeline::Listener Render::videoListener() {
  RenderPipeline::Listener listener;
  listener.finished = [this](Status closed) { videoFinished(closed); };
  listener.stopped = [this] { cancelled(); };
  return listener;
}

void Render::startTimer(double periodMs, void (Render::*tick)()) {
  renderTimer = std::make_unique<Timer>(context_.loop, periodMs);
  renderTimer->onTick = [this, tick] { (this->*tick)(); };
  renderTimer->start();
}

void Render::cancelRenderHandler() {
  if (busy_) renderFrame = kCancelMarker;
}

void Render::reportProgress(int done, const BitmapPtr& frame) {
  lastProgress_.done = done;
  lastProgress_.frame = frame;
  report(&RenderListener::progress, lastProgress_);
}

// --- in-memory renders: one frame per tick ---

void Render::pictureTick() {
  const int total = static_cast<int>(bitmaps_.size());
  if (renderFrame < total) {
    tempBitData = bitmaps_[renderFrame];
    reportProgress(renderFrame + 1, tempBitData);
    pipeline_.addPicture(tempBitData);
  }
  if (renderFrame < total - 1) {
    ++renderFrame;
    return;
  }
  if (endTicks()) {
    pipeline_.endPictures();
  } else {
    pipeline_.cancel();
  }
}

bool Render::endTicks() {
  renderTimer.reset();
  const bool complete = renderFrame < kCancelMarker;
  renderFrame = 0;
  return complete;
}

void Render::inBackground(std::function<Status()> job, std::function<void(Status)> then) {
  auto work = std::make_shared<BackgroundWork>(context_.loop);
  auto done = lifetime_.guard(std::move(then));
  context_.workers->run([job = std::move(job), work, done = std::move(done)]() mutable {
    work->finish([status = job(), done = std::move(done)]() mutable { done(status); });
  });
}

// --- endings ---

void Render::videoFinished(const Status& closed) {
  renderTimer.reset();
  if (!closed) {
    failed(closed.error());
  } else if (running_ && running_->mode == RenderMode::Sequence) {
    completed(renderDir);
  } else {
    writeCompanions();
  }
}

void Render::writeCompanions() {
  pngFile = VideoList::companionPath(renderFile, ".png");
  xmlFile = VideoList::companionPath(renderFile, ".xml");
  xmlDescriptor = VideoList::descriptorFor(renderFile.filename().string());
  inBackground(
      [&files = context_.files, first = thumbnailFrame_, video = renderFile, png = pngFile,
       xml = xmlFile, descriptor = xmlDescriptor, mp4 = exportsMp4()] {
        Status written = files.write(png, png::encode(*first));
        if (written) written = VideoList::writeDescriptor(files, xml, descriptor);
        if (!written) {
          // A video without its companions is not what the user asked for.
          for (const auto& path : {video, png, xml}) files.remove(path).ignoreFailure();
          if (mp4) files.remove(VideoList::companionPath(video, ".mp4")).ignoreFailure();
        }
        return written;
      },
      [this](const Status& written) {
        if (written) {
          completed(renderFile);
        } else {
          failed(written.error());
        }
      });
}

void Render::cancelled() {
  const RenderStart start = running_.value_or(RenderStart{});
  const std::string message =
      start.source == RenderSource::Memory ? kMemoryCancelledText : kFileCancelledText;
  finish([&](const RenderListener& listener) {
    if (listener.cancelled) listener.cancelled(start, message);
  });
}

void Render::failed(const std::string& cause) {
  const RenderStart start = running_.value_or(RenderStart{});
  const std::string message = kFailedPrefix + cause;
  finish([&](const RenderListener& listener) {
    if (listener.failed) listener.failed(start, message);
  });
}

void Render::completed(const std::filesystem::path& written) {
  const RenderStart start = running_.value_or(RenderStart{});
  const RenderEnd end{start.source, start.mode, start.entry, written};
  finish([&](const RenderListener& listener) {
    if (listener.ended) listener.ended(end);
  });
}

void Render::finish(const std::function<void(const RenderListener&)>& reportTo) {
  busy_ = false;
  renderFrame = 0;
  bitmaps_.clear();
  frameRate_ = nullptr;
  tempBitData.reset();
  thumbnailFrame_.reset();
  running_.reset();
  lastProgress_ = {};
  tell(std::exchange(starter_, {}), reportTo);
  for (auto& fn : std::exchange(whenIdle_, {})) fn();
}

void Render::whenIdle(std::function<void()> fn) {
  if (!busy_) {
    fn();
    return;
  }
  whenIdle_.push_back(std::move(fn));
}

// --- a disk capture as a sequence: one copy of its folder ---

std::optional<RenderRefusal> Render::copySequence(const RenderRequest& request,
                                                  RenderListener starter) {
  if (busy_) return RenderRefusal::Busy;
  const auto& folder = capture_.tempDir;
  if (folder.empty() || !context_.files.exists(folder)) return RenderRefusal::CopiedAlready;
  renderDir = VideoList::freeFolderPath(context_.files, context_.appDir, request.name);
  begin({RenderSource::Files, RenderMode::Sequence, {}, 0}, std::move(starter));
  inBackground(
      [&files = context_.files, folder, target = renderDir] {
        Status copied = files.copy(folder, target);
        if (!copied) files.remove(target).ignoreFailure();
        return copied;
      },
      [this](const Status& copied) {
        if (copied) {
          completed(renderDir);
        } else {
          failed(copied.error());
        }
      });
  return std::nullopt;
}

double Render::settingsFrameRate() const {
  return context_.settings ? SettingsValues::number(context_.settings->value("fps")) : 0;
}

}  // namespace kadrel

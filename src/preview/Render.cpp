#include "preview/Render.h"

#include <cstdlib>

#include "platform/Png.h"
#include "video/TimeStamp.h"
#include "video/WorkerPool.h"

#include "media/VideoList.h"
#include "preview/PreviewView.h"
#include "settings/SettingsValues.h"
#include "ui/thrownMessage.h"

namespace kadrel {

namespace {

constexpr double kToastMs = 3000;
constexpr const char* kFailedPrefix = "Rendering failed: ";

std::string frameText(int done, int total) {
  return "Frame " + std::to_string(done) + " of " + std::to_string(total);
}

}  // namespace

Render::Render(AppContext& context, Preview& preview, Capture& capture, SimpleFlvWriter& writer)
    : flvWritter(writer),
      xmlDescriptor(VideoList::descriptorTemplate()),
      context_(context),
      preview_(preview),
      capture_(capture),
      mp4Writer_(context.files),
      flvAndMp4_(
          context.files, writer, mp4Writer_,
          [](const std::filesystem::path& flv) { return VideoList::companionPath(flv, ".mp4"); }),
      pipeline_(context.loop, context.files, writer) {}

Render::~Render() = default;

std::optional<Render::Mode> Render::modeNamed(const std::string& text) {
  if (text == "video") return Mode::Video;
  if (text == "sequence") return Mode::Sequence;
  if (text == "videoOnList") return Mode::VideoOnList;
  return std::nullopt;
}

// --- starting ---

bool Render::refused(PreviewView* view, bool hasFrames) {
  if (!busy_ && hasFrames) return false;
  const std::string message = busy_ ? kBusyText : kNoFramesText;
  if (view && context_.nav.activeScreen() == view) {
    view->feedback->text = message;
    view->insideText().text = PreviewView::kRenderText;
  } else {
    thrownMessage::raise(message, kToastMs, context_.stage);
  }
  return true;
}

void Render::renderBitmapLapse(const std::string& renderMode) {
  const auto mode = modeNamed(renderMode);
  if (mode != Mode::Video && mode != Mode::Sequence) return;
  PreviewView* view = preview_.view();
  if (!view) return;
  if (refused(view, !capture_.captureArray.bitmaps.empty())) return;
  // The frames as they are now: a capture started meanwhile makes a new list.
  bitmaps_ = capture_.captureArray.bitmaps;
  source_ = Source::Memory;
  mode_ = *mode;
  const std::string name = view->nameField().text;
  const bool video = mode_ == Mode::Video;
  startOnPreview(*view, video ? kVideoLabel : kSequenceLabel);
  renderFrame = 0;
  if (!video) {
    renderDir = VideoList::freeFolderPath(context_.files, context_.appDir, name);
    startTimer(kSequenceTickMs, &Render::sequenceTick);
    return;
  }
  renderFile = VideoList::freeVideoPath(context_.files, context_.appDir, name);
  thumbnailFrame_ = bitmaps_.front();
  chooseWriter();
  if (Status started = pipeline_.beginPictures(renderFile, *bitmaps_.front(), view->_fps,
                                               bitmaps_.size(), videoListener());
      !started) {
    failed(started.error());
    return;
  }
  startTimer(1000.0 / view->_fps, &Render::videoTick);
}

void Render::renderFileLapse(const std::string& renderMode, const std::string& filename,
                             const RenderFileData& fileData) {
  const auto mode = modeNamed(renderMode);
  if (mode == Mode::Sequence) {
    copySequence(filename);
    return;
  }
  if (!mode) return;
  const bool library = mode == Mode::VideoOnList;
  PreviewView* view = library ? nullptr : preview_.view();
  if (refused(view, !fileData.imagesArray.empty())) return;
  fileCount_ = fileData.imagesArray.size();
  source_ = library ? Source::Library : Source::Files;
  mode_ = *mode;
  if (library) {
    busy_ = true;
    startedOn_ = nullptr;
    if (fileData.itemRenderer) startRowProgress(*fileData.itemRenderer);
  } else if (view) {
    startOnPreview(*view, kVideoLabel);
  } else {
    busy_ = true;
  }
  renderFile = VideoList::freeVideoPath(context_.files, context_.appDir, filename);
  renderFrame = 0;
  RenderPipeline::Listener listener = videoListener();
  listener.frameRate = [this] {
    return source_ == Source::Files && previewActive() ? activeStarter()->_fps
                                                       : settingsFrameRate();
  };
  // A cancel takes effect when the next picture is ready.
  listener.stopRequested = [this] { return renderFrame >= kCancelMarker; };
  listener.firstFrame = [this](const BitmapPtr& first) { thumbnailFrame_ = first; };
  listener.frameSaved = [this](std::size_t done, const BitmapPtr& frame) {
    fileFrameSaved(done, frame);
  };
  chooseWriter();
  pipeline_.renderFiles(renderFile, fileData.imagesArray, std::move(listener));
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

void Render::startOnPreview(PreviewView& view, const std::string& label) {
  busy_ = true;
  startedOn_ = &view;
  startedOnAlive_ = view.lifetime();
  preview_.stopPlayingHandler();
  context_.stage.setFocus(nullptr);
  view.filenameInput->getSource().look = 1;
  Part& bar = view.progressBar();
  bar.scaleX = 0;
  bar.visible = true;
  Part& field = view.nameField();
  field.text = label;
  field.touchable = false;
  view.feedback->text = "";
  view.renderingModal->visible = true;
}

void Render::startTimer(double periodMs, void (Render::*tick)()) {
  renderTimer = std::make_unique<Timer>(context_.loop, periodMs);
  renderTimer->onTick = [this, tick] { (this->*tick)(); };
  renderTimer->start();
}

void Render::startRowProgress(Part& row) {
  row_ = &row;
  rowAlive_ = row.lifetime();
  Part& panel = row.get("itemRendererProgress");
  panel.get("lineOne").text = "Rendering sequence";
  panel.get("lineTwo").text = frameText(0, static_cast<int>(fileCount_));
  panel.get("itemRenderProgressBar").scaleX = 0;
  Part& cancel = panel.get("renderCancelButton");
  rowCancelListener_ =
      cancel.addEventListener(events::CLICK, [this](Event&) { cancelRenderHandler(); });
  panel.visible = true;
  panel.alpha = 1;
  panel.touchable = true;
  panel.childrenTouchable = true;
}

void Render::cancelRenderHandler() {
  if (busy_) renderFrame = kCancelMarker;
}

// --- in-memory renders: one frame per tick ---

void Render::videoTick() {
  const int total = static_cast<int>(bitmaps_.size());
  if (renderFrame < total) {
    showProgress(renderFrame + 1, total);
    showBitmap(bitmaps_[renderFrame]);
    tempBitData = bitmaps_[renderFrame];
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

void Render::sequenceTick() {
  const int total = static_cast<int>(bitmaps_.size());
  if (renderFrame < kCancelMarker) {
    const int done = renderFrame + 1;
    showProgress(done, total);
    renderFile = renderDir / ("capturedFrame" + std::to_string(done) + ".png");
    sequenceFrames_.emplace_back(renderFile, bitmaps_[renderFrame]);
    writeNextSequenceFrame();
    showBitmap(bitmaps_[renderFrame]);
  }
  if (renderFrame < total - 1) {
    ++renderFrame;
    return;
  }
  const bool complete = endTicks();
  afterSequenceWrites([this, complete] {
    if (complete) {
      completed();
      return;
    }
    inBackground([&files = context_.files, folder = renderDir] { return files.remove(folder); },
                 [this](const Status&) { cancelled(); });
  });
}

void Render::writeNextSequenceFrame() {
  if (sequenceWriting_ || sequenceFrames_.empty()) return;
  auto [path, frame] = std::move(sequenceFrames_.front());
  sequenceFrames_.pop_front();
  sequenceWriting_ = true;
  inBackground(
      [&files = context_.files, path, frame] { return files.write(path, png::encode(*frame)); },
      [this](const Status& written) {
        sequenceWriting_ = false;
        if (!written) {
          renderTimer.reset();
          sequenceFrames_.clear();
          afterSequenceWrites_ = nullptr;
          inBackground(
              [&files = context_.files, folder = renderDir] { return files.remove(folder); },
              [this, cause = written.error()](const Status&) { failed(cause); });
          return;
        }
        writeNextSequenceFrame();
        if (!sequenceWriting_ && afterSequenceWrites_) std::exchange(afterSequenceWrites_, {})();
      });
}

void Render::afterSequenceWrites(std::function<void()> next) {
  if (sequenceWriting_) {
    afterSequenceWrites_ = std::move(next);
  } else {
    next();
  }
}

void Render::inBackground(std::function<Status()> job, std::function<void(Status)> then) {
  auto work = std::make_shared<BackgroundWork>(context_.loop);
  auto done = lifetime_.guard(std::move(then));
  flvWritter.workers().run([job = std::move(job), work, done = std::move(done)]() mutable {
    work->finish([status = job(), done = std::move(done)]() mutable { done(status); });
  });
}

// --- renders from files: one frame per decoded file ---

void Render::fileFrameSaved(std::size_t done, const BitmapPtr& frame) {
  if (renderFrame < kCancelMarker) renderFrame = static_cast<int>(done);
  tempBitData = frame;
  const int total = static_cast<int>(fileCount_);
  const int k = static_cast<int>(done);
  if (source_ == Source::Files) {
    if (!previewActive()) return;
    if (Part* image = activeStarter()->camImage) image->bitmap = frame;
    showProgress(k, total);
  } else if (Part* row = liveRow()) {
    Part& panel = row->get("itemRendererProgress");
    panel.get("itemRenderProgressBar").scaleX = static_cast<double>(k) / total;
    panel.get("lineTwo").text = frameText(k, total);
  }
}

// --- endings ---

void Render::videoFinished(const Status& closed) {
  renderTimer.reset();
  if (!closed) {
    failed(closed.error());
    return;
  }
  writeCompanions();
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
          completed();
        } else {
          failed(written.error());
        }
      });
}

void Render::cancelled() {
  if (source_ == Source::Library) {
    hideRowProgress();
  } else if (PreviewView* view = activeStarter()) {
    if (source_ == Source::Memory) showBitmap(bitmaps_.front());
    view->feedback->text = source_ == Source::Memory ? kMemoryCancelledText : kFileCancelledText;
    showIdle(*view);
  }
  finish();
}

void Render::failed(const std::string& cause) {
  const std::string message = kFailedPrefix + cause;
  if (PreviewView* view = activeStarter()) {
    view->feedback->text = message;
    showIdle(*view);
  } else {
    if (source_ == Source::Library) hideRowProgress();
    thrownMessage::raise(message, kToastMs, context_.stage);
  }
  finish();
}

void Render::completed() {
  PreviewView* view = activeStarter();
  const std::string video = renderFile.string();
  const bool openPlayer = source_ != Source::Memory && !view;
  if (view) {
    view->feedback->text = kCompleteText;
    showSaved(*view, mode_ == Mode::Sequence ? renderDir : renderFile);
    showIdle(*view);
  }
  finish();
  if (openPlayer) {
    ScreenData data;
    data.videoURL = video;
    context_.nav.push("PlayerView", std::move(data));
  }
}

void Render::finish() {
  busy_ = false;
  renderFrame = 0;
  bitmaps_.clear();
  fileCount_ = 0;
  tempBitData.reset();
  thumbnailFrame_.reset();
  startedOn_ = nullptr;
  if (Part* row = liveRow()) {
    row->get("itemRendererProgress")
        .get("renderCancelButton")
        .removeEventListener(rowCancelListener_);
  }
  rowCancelListener_ = 0;
  row_ = nullptr;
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

void Render::copySequence(const std::string& filename) {
  PreviewView* view = preview_.view();
  if (!view || refused(view, true)) return;
  preview_.stopPlayingHandler();
  context_.stage.setFocus(nullptr);
  view->insideText().text = PreviewView::kRenderText;
  const auto& folder = capture_.tempDir;
  if (folder.empty() || !context_.files.exists(folder)) {
    view->feedback->text = kTwiceText;
    return;
  }
  renderDir = VideoList::freeFolderPath(context_.files, context_.appDir, filename);
  busy_ = true;
  startedOn_ = view;
  startedOnAlive_ = view->lifetime();
  inBackground(
      [&files = context_.files, folder, target = renderDir] {
        Status copied = files.copy(folder, target);
        if (!copied) files.remove(target).ignoreFailure();
        return copied;
      },
      [this](const Status& copied) {
        if (PreviewView* view = activeStarter()) {
          if (copied) {
            view->nameField().text = PreviewView::kPlaceholder;
            showSaved(*view, renderDir);
          }
          view->feedback->text = copied ? kCompleteText : kFailedPrefix + copied.error();
        }
        finish();
      });
}

// --- what the screens show ---

void Render::showSaved(PreviewView& view, const std::filesystem::path& written) {
  // Where the result went, so the user can find it in the library.
  view.captureInfo->getSource().get("lineTwo").text = "Saved as " + written.filename().string();
}

PreviewView* Render::activeStarter() const {
  return previewActive() ? startedOn_ : nullptr;
}

bool Render::previewActive() const {
  return startedOn_ && startedOnAlive_.alive() && context_.nav.activeScreen() == startedOn_;
}

void Render::showIdle(PreviewView& view) {
  Part& field = view.nameField();
  field.text = PreviewView::kPlaceholder;
  field.touchable = true;
  view.progressBar().visible = false;
  view.insideText().text = PreviewView::kRenderText;
  view.renderingModal->visible = false;
}

void Render::showProgress(int done, int total) {
  PreviewView* view = activeStarter();
  if (!view) return;
  view->feedback->text = frameText(done, total);
  view->progressBar().scaleX = static_cast<double>(done) / total;
}

void Render::showBitmap(const BitmapPtr& frame) {
  PreviewView* view = activeStarter();
  if (view && view->camBitmap) view->camBitmap->bitmap = frame;
}

Part* Render::liveRow() const {
  return row_ && rowAlive_.alive() ? row_ : nullptr;
}

void Render::hideRowProgress() {
  Part* row = liveRow();
  if (!row) return;
  Part& panel = row->get("itemRendererProgress");
  panel.visible = false;
  panel.touchable = false;
  panel.childrenTouchable = false;
}

double Render::settingsFrameRate() const {
  return context_.settings ? SettingsValues::number(context_.settings->value("fps")) : 0;
}

}  // namespace kadrel

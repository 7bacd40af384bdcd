#include "preview/Render.h"

#include <cstdlib>

#include "media/VideoList.h"
#include "preview/PreviewView.h"
#include "ui/thrownMessage.h"

namespace kadrel {

namespace {

constexpr double kToastMs = 3000;
constexpr const char* kFailedPrefix = "Rendering failed: ";
// Decodes queued beyond the frame being coded: enough to keep the decoder busy meanwhile.
constexpr std::size_t kDecodeAhead = 2;

std::string frameText(int done, int total) {
  return "Frame " + std::to_string(done) + " of " + std::to_string(total);
}

}  // namespace

Render::Render(AppContext& context, Preview& preview, Capture& capture)
    : flvWritter(SimpleFlvWriter::getInstance()),
      imageLoader(context.loop),
      xmlDescriptor(VideoList::descriptorTemplate()),
      context_(context),
      preview_(preview),
      capture_(capture) {}

Render::~Render() {
  renderTimer.reset();
  // The writer is shared: leave it free, and leave no unfinished video behind.
  if (videoOpen_) flvWritter.discardFile({}).ignoreFailure();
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
  if (renderMode != "video" && renderMode != "sequence") return;
  PreviewView* view = preview_.view();
  if (!view) return;
  if (refused(view, !capture_.captureArray.bitmaps.empty())) return;
  // The frames as they are now: a capture started meanwhile makes a new list.
  bitmaps_ = capture_.captureArray.bitmaps;
  source_ = Source::Memory;
  mode_ = renderMode;
  const std::string name = view->nameField().text;
  const bool video = renderMode == "video";
  startOnPreview(*view, video ? kVideoLabel : kSequenceLabel);
  renderFrame = 0;
  if (!video) {
    renderDir = VideoList::freeFolderPath(context_.files, context_.appDir, name);
    startTimer(kSequenceTickMs, &Render::sequenceTick);
    return;
  }
  renderFile = VideoList::freeVideoPath(context_.files, context_.appDir, name);
  const Bitmap& first = *bitmaps_.front();
  if (Status created = createVideo(first.width(), first.height(), view->_fps, bitmaps_.size());
      !created) {
    failed(created.error());
    return;
  }
  startTimer(1000.0 / view->_fps, &Render::videoTick);
}

void Render::renderFileLapse(const std::string& renderMode, const std::string& filename,
                             const RenderFileData& fileData) {
  if (renderMode == "sequence") {
    copySequence(filename);
    return;
  }
  if (renderMode != "video" && renderMode != "videoOnList") return;
  const bool library = renderMode == "videoOnList";
  PreviewView* view = library ? nullptr : preview_.view();
  if (refused(view, !fileData.imagesArray.empty())) return;
  files_ = fileData.imagesArray;
  source_ = library ? Source::Library : Source::Files;
  mode_ = renderMode;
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
  decode(0);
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

Status Render::createVideo(int width, int height, double frameRate, std::size_t frames) {
  // The media folder comes into being with its first file; the writer's stream does not make
  // missing folders itself.
  std::error_code error;
  std::filesystem::create_directories(renderFile.parent_path(), error);
  const double seconds = frameRate > 0 ? frames / frameRate : 0;
  Status created =
      flvWritter.createFile(context_.loop, renderFile, width, height, frameRate, seconds);
  videoOpen_ = created.ok();
  return created;
}

void Render::startRowProgress(Part& row) {
  row_ = &row;
  rowAlive_ = row.lifetime();
  Part& panel = row.get("itemRendererProgress");
  panel.get("lineOne").text = "Rendering sequence";
  panel.get("lineTwo").text = frameText(0, static_cast<int>(files_.size()));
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
    if (Status saved = flvWritter.saveFrame(*bitmaps_[renderFrame]); !saved) {
      renderTimer.reset();
      failed(saved.error());
      return;
    }
  }
  if (renderFrame < total - 1) {
    ++renderFrame;
    return;
  }
  if (endTicks()) {
    _currentPNG = png::encode(*bitmaps_.front());
    closeVideo();
  } else {
    cancelled();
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
    if (Status written = context_.files.write(renderFile, png::encode(*bitmaps_[renderFrame]));
        !written) {
      renderTimer.reset();
      context_.files.remove(renderDir).ignoreFailure();
      failed(written.error());
      return;
    }
    showBitmap(bitmaps_[renderFrame]);
  }
  if (renderFrame < total - 1) {
    ++renderFrame;
    return;
  }
  if (endTicks()) {
    completed();
  } else {
    cancelled();
  }
}

// --- renders from files: one frame per decoded file ---

void Render::decode(std::size_t index) {
  requested_ = index + 1;
  imageLoader.decodeFile(files_[index], lifetime_.guard([this, run = run_](DecodedImage image) {
    fileDecoded(run, image);
  }));
}

void Render::fileDecoded(int run, const DecodedImage& image) {
  if (run != run_) return;
  ++renderFrame;
  if (renderFrame > kCancelMarker) {
    cancelled();
    return;
  }
  if (!image.bitmap) {
    failed("the frame " + image.path.filename().string() + " is not a readable picture");
    return;
  }
  tempBitData = image.bitmap;
  const int done = renderFrame;
  const int total = static_cast<int>(files_.size());
  if (done == 1) {
    const double rate =
        source_ == Source::Files && previewActive() ? activeStarter()->_fps : settingsFrameRate();
    if (Status created = createVideo(tempBitData->width(), tempBitData->height(), rate, total);
        !created) {
      failed(created.error());
      return;
    }
    _currentPNG = png::encode(*tempBitData);
  }
  // The next files decode while this one is coded; a few pictures at most are held.
  while (requested_ < files_.size() && requested_ < static_cast<std::size_t>(done) + kDecodeAhead) {
    decode(requested_);
  }
  if (Status saved = flvWritter.saveFrame(*tempBitData); !saved) {
    failed(saved.error());
    return;
  }
  showFileFrame(done);
  if (done == total) closeVideo();
}

void Render::showFileFrame(int done) {
  const int total = static_cast<int>(files_.size());
  if (source_ == Source::Files) {
    if (!previewActive()) return;
    if (Part* image = activeStarter()->camImage) image->bitmap = tempBitData;
    showProgress(done, total);
  } else if (Part* row = liveRow()) {
    Part& panel = row->get("itemRendererProgress");
    panel.get("itemRenderProgressBar").scaleX = static_cast<double>(done) / total;
    panel.get("lineTwo").text = frameText(done, total);
  }
}

// --- endings ---

void Render::closeVideo() {
  ++run_;
  videoOpen_ = false;
  // The files are read or deleted only once the writer has put every byte down.
  Status closing =
      flvWritter.closeFile(lifetime_.guard([this](Status closed) { videoClosed(closed); }));
  if (!closing) videoClosed(closing);
}

void Render::videoClosed(const Status& closed) {
  Status result = closed.ok() ? writeCompanions() : closed;
  if (!result) {
    for (const auto& path : {renderFile, pngFile, xmlFile})
      context_.files.remove(path).ignoreFailure();
    failed(result.error());
    return;
  }
  completed();
}

Status Render::writeCompanions() {
  pngFile = VideoList::companionPath(renderFile, ".png");
  xmlFile = VideoList::companionPath(renderFile, ".xml");
  if (Status written = context_.files.write(pngFile, _currentPNG); !written) return written;
  xmlDescriptor.setValue("filename", renderFile.filename().string());
  return VideoList::writeDescriptor(context_.files, xmlFile, xmlDescriptor);
}

void Render::abandonVideo(std::function<void()> next) {
  if (!videoOpen_) {
    next();
    return;
  }
  videoOpen_ = false;
  auto ending = std::make_shared<std::function<void()>>(std::move(next));
  Status discarding = flvWritter.discardFile(lifetime_.guard([this, ending](Status gone) {
    if (!gone) context_.files.remove(renderFile).ignoreFailure();
    (*ending)();
  }));
  // A writer that no longer holds the file sends no notice: end here, or the render never ends.
  if (!discarding) {
    context_.files.remove(renderFile).ignoreFailure();
    (*ending)();
  }
}

void Render::cancelled() {
  // Decodes still queued belong to a render that takes no more frames.
  ++run_;
  if (mode_ == "sequence") context_.files.remove(renderDir).ignoreFailure();
  abandonVideo([this] {
    if (source_ == Source::Library) {
      hideRowProgress();
    } else if (PreviewView* view = activeStarter()) {
      if (source_ == Source::Memory) showBitmap(bitmaps_.front());
      view->feedback->text = source_ == Source::Memory ? kMemoryCancelledText : kFileCancelledText;
      showIdle(*view);
    }
    finish();
  });
}

void Render::failed(const std::string& cause) {
  ++run_;
  abandonVideo([this, message = kFailedPrefix + cause] {
    if (PreviewView* view = activeStarter()) {
      view->feedback->text = message;
      showIdle(*view);
    } else {
      if (source_ == Source::Library) hideRowProgress();
      thrownMessage::raise(message, kToastMs, context_.stage);
    }
    finish();
  });
}

void Render::completed() {
  PreviewView* view = activeStarter();
  const std::string video = renderFile.string();
  const bool openPlayer = source_ != Source::Memory && !view;
  if (view) {
    view->feedback->text = kCompleteText;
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
  files_.clear();
  tempBitData.reset();
  _currentPNG.clear();
  startedOn_ = nullptr;
  if (Part* row = liveRow()) {
    row->get("itemRendererProgress")
        .get("renderCancelButton")
        .removeEventListener(rowCancelListener_);
  }
  rowCancelListener_ = 0;
  row_ = nullptr;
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
  if (Status copied = context_.files.copy(folder, renderDir); !copied) {
    context_.files.remove(renderDir).ignoreFailure();
    view->feedback->text = kFailedPrefix + copied.error();
    return;
  }
  view->nameField().text = PreviewView::kPlaceholder;
  view->feedback->text = kCompleteText;
}

// --- what the screens show ---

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
  return context_.settings ? std::atoi(context_.settings->value("fps").c_str()) : 0;
}

}  // namespace kadrel

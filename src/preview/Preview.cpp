#include "preview/Preview.h"

#include <algorithm>

#include "preview/PreviewView.h"

namespace kadrel {

namespace {

double periodMs(int framesPerSecond) {
  return 1000.0 / std::max(framesPerSecond, 1);
}

std::string unreadable(const DecodedImage& image) {
  return image.path.filename().string() + " is not a readable picture";
}

}  // namespace

Preview::Preview(AppContext& context)
    : context_(context), capturedFileLoader(context.loop, context.files) {}

Preview::~Preview() {
  stopRun();
}

void Preview::attach(PreviewView& view) {
  view_ = &view;
  viewAlive_ = view.lifetime();
  ++run_;
  stopRun();
  playFrame = 0;
  imagesArray.clear();
}

PreviewView* Preview::view() const {
  return viewAlive_.alive() ? view_ : nullptr;
}

void Preview::stopRun() {
  playTimer.reset();
  afterPaint_ = nullptr;
  stopPacing();
}

bool Preview::startRun(std::size_t frameCount) {
  stopRun();
  ++run_;
  if (frameCount == 0) {
    showPlayButton();
    setFeedback(kNoFramesText);
    return false;
  }
  setFeedback(kPlayingText);
  playFrame = 0;
  playTimer = std::make_unique<Timer>(context_.loop, periodMs(view()->_fps));
  startPacing(view()->_fps);
  return true;
}

void Preview::startPacing(int framesPerSecond) {
  Stage& stage = context_.stage;
  rateBefore_ = stage.frameRate();
  const double wanted = std::min(framesPerSecond * kDisplayRateFactor, kMaxDisplayRate);
  if (wanted > rateBefore_) stage.setFrameRate(wanted);
  rateRaisedTo_ = stage.frameRate();
  unpainted_ = false;
  frameTask_ = context_.loop.onFrame([this] { displayFrame(); });
}

void Preview::stopPacing() {
  if (!frameTask_) return;
  context_.loop.cancel(frameTask_);
  frameTask_ = 0;
  unpainted_ = false;
  // A rate that someone else set meanwhile (the application going inactive) stays.
  Stage& stage = context_.stage;
  if (stage.frameRate() == rateRaisedTo_) stage.setFrameRate(rateBefore_);
}

void Preview::frameShown() {
  if (frameTask_) unpainted_ = true;
}

void Preview::whenPainted(std::function<void()> fn) {
  if (!unpainted_) {
    fn();
    return;
  }
  // A second change before that paint replaces the first: playback waits, no frame is lost.
  afterPaint_ = std::move(fn);
}

void Preview::displayFrame() {
  if (unpainted_) {
    // This display frame paints the frame on screen; a change waiting for it comes next time.
    unpainted_ = false;
    return;
  }
  if (afterPaint_) {
    auto fn = std::move(afterPaint_);
    afterPaint_ = nullptr;
    fn();
    // The window paints after the display-frame notices, so this change is painted now.
    unpainted_ = false;
    return;
  }
  if (!playTimer) stopPacing();
}

void Preview::playBitmapPreview() {
  PreviewView* screen = view();
  if (!screen || !startRun(screen->frames().bitmaps.size())) return;
  playTimer->onTick = [this] { bitmapTick(); };
  playTimer->start();
}

void Preview::bitmapTick() {
  whenPainted([this] { showNextBitmap(); });
}

void Preview::showNextBitmap() {
  PreviewView* screen = view();
  if (!screen || !screen->camBitmap) {
    stopRun();
    return;
  }
  const auto& frames = screen->frames().bitmaps;
  screen->camBitmap->bitmap = frames[playFrame];
  frameShown();
  if (!endOfPass(frames.size())) return;
  // The last frame stays until it has been painted; then the view is back at the first.
  whenPainted([this] {
    PreviewView* shown = view();
    if (shown && shown->camBitmap) shown->camBitmap->bitmap = shown->frames().bitmaps.front();
  });
}

void Preview::setupFilePreviewView(const std::vector<std::filesystem::path>& sourceArray) {
  PreviewView* screen = view();
  if (!screen) return;
  imagesArray = sourceArray;
  screen->makeImageControl();
  if (imagesArray.empty()) {
    setFeedback(kNoFramesText);
    return;
  }
  showFirstFile();
}

void Preview::playFilePreview() {
  PreviewView* screen = view();
  if (!screen || !startRun(imagesArray.size())) return;
  playTimer->onTick = [this] { fileTick(); };
  playTimer->start();
}

void Preview::fileTick() {
  // One decode at a time: the timer waits for it.
  playTimer->stop();
  capturedFileLoader.decodeFile(
      imagesArray[playFrame], [this, run = run_](DecodedImage image) { fileDecoded(run, image); });
}

void Preview::fileDecoded(int run, const DecodedImage& image) {
  if (run != run_ || !view() || !playTimer) return;
  if (!image.bitmap) {
    endPlayback("Playback stopped: " + unreadable(image));
    return;
  }
  whenPainted([this, run, bitmap = image.bitmap] { showDecodedFrame(run, bitmap); });
}

void Preview::showDecodedFrame(int run, const std::shared_ptr<Bitmap>& bitmap) {
  PreviewView* screen = view();
  if (run != run_ || !screen || !playTimer) return;
  playTimer->start();
  showImage(*screen, bitmap);
  frameShown();
  endOfPass(imagesArray.size());
}

bool Preview::endOfPass(std::size_t frameCount) {
  if (playFrame < static_cast<int>(frameCount) - 1) {
    ++playFrame;
    return false;
  }
  playFrame = 0;
  if (view()->_loop) return false;
  endPlayback(kCompleteText);
  return true;
}

void Preview::endPlayback(const std::string& feedback) {
  playTimer.reset();
  ++run_;
  showPlayButton();
  setFeedback(feedback);
}

void Preview::stopPlayingHandler() {
  playFrame = 0;
  stopRun();
  ++run_;
  PreviewView* screen = view();
  if (!screen) return;
  showPlayButton();
  setFeedback("");
  if (screen->camBitmap) {
    const auto& frames = screen->frames().bitmaps;
    if (!frames.empty()) screen->camBitmap->bitmap = frames.front();
  } else if (screen->camImage) {
    showFirstFile();
  }
}

void Preview::showFirstFile() {
  if (imagesArray.empty()) return;
  capturedFileLoader.decodeFile(imagesArray.front(), [this, run = run_](DecodedImage image) {
    firstFileDecoded(run, image);
  });
}

void Preview::firstFileDecoded(int run, const DecodedImage& image) {
  PreviewView* screen = view();
  if (run != run_ || !screen) return;
  if (!image.bitmap) {
    setFeedback(unreadable(image));
    return;
  }
  showImage(*screen, image.bitmap);
}

void Preview::showImage(PreviewView& screen, const std::shared_ptr<Bitmap>& image) {
  Part& control = *screen.camImage;
  if (control.width <= 0 && image->width() > 0) {
    resizeRatio = screen.previewContainer->width / image->width();
    control.width = image->width() * resizeRatio;
    control.height = image->height() * resizeRatio;
    control.x = 0;
    control.y = 0;
    control.visible = true;
  }
  control.smoothing = true;
  control.bitmap = image;
}

void Preview::showPlayButton() {
  if (PreviewView* screen = view()) screen->showPlaying(false);
}

void Preview::setFeedback(const std::string& text) {
  if (PreviewView* screen = view()) screen->feedback->text = text;
}

}  // namespace kadrel

#include "preview/Preview.h"

#include <algorithm>

namespace kadrel {

namespace {

double periodMs(int framesPerSecond) {
  return 1000.0 / std::max(framesPerSecond, 1);
}

std::string unreadable(const DecodedImage& image) {
  return image.path.filename().string() + " is not a readable picture";
}

}  // namespace

Preview::Preview(Services& context)
    : context_(context), capturedFileLoader(context.loop, context.files) {}

Preview::~Preview() {
  stopRun();
}

void Preview::attach(PreviewScreen& view) {
  view_ = weakRef(view);
  ++run_;
  stopRun();
  playFrame = 0;
  imagesArray.clear();
}

PreviewScreen* Preview::view() const {
  return view_.get();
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
  playTimer = std::make_unique<Timer>(context_.loop, periodMs(view()->framesPerSecond()));
  startPacing(view()->framesPerSecond());
  return true;
}

void Preview::startPacing(int framesPerSecond) {
  EventLoop& display = context_.loop;
  rateBefore_ = display.frameRate();
  const double wanted = std::min(framesPerSecond * kDisplayRateFactor, kMaxDisplayRate);
  if (wanted > rateBefore_) display.setFrameRate(wanted);
  rateRaisedTo_ = display.frameRate();
  unpainted_ = false;
  frameTask_ = context_.loop.onFrame([this] { displayFrame(); });
}

void Preview::stopPacing() {
  if (!frameTask_) return;
  context_.loop.cancel(frameTask_);
  frameTask_ = 0;
  unpainted_ = false;
  // A rate that someone else set meanwhile (the application going inactive) stays.
  EventLoop& display = context_.loop;
  if (display.frameRate() == rateRaisedTo_) display.setFrameRate(rateBefore_);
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
  PreviewScreen* screen = view();
  if (!screen || !startRun(screen->frames().bitmaps.size())) return;
  playTimer->onTick = [this] { bitmapTick(); };
  playTimer->start();
}

void Preview::bitmapTick() {
  whenPainted([this] { showNextBitmap(); });
}

void Preview::showNextBitmap() {
  PreviewScreen* screen = view();
  if (!screen || !screen->showsBitmaps()) {
    stopRun();
    return;
  }
  const auto& frames = screen->frames().bitmaps;
  screen->showBitmap(frames[playFrame]);
  frameShown();
  if (!endOfPass(frames.size())) return;
  // The last frame stays until it has been painted; then the view is back at the first.
  whenPainted([this] {
    PreviewScreen* shown = view();
    if (shown && shown->showsBitmaps()) shown->showBitmap(shown->frames().bitmaps.front());
  });
}

void Preview::setupFilePreviewView(const std::vector<std::filesystem::path>& sourceArray) {
  PreviewScreen* screen = view();
  if (!screen) return;
  imagesArray = sourceArray;
  screen->startFilePictures();
  if (imagesArray.empty()) {
    setFeedback(kNoFramesText);
    return;
  }
  showFirstFile();
}

void Preview::playFilePreview() {
  PreviewScreen* screen = view();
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
  PreviewScreen* screen = view();
  if (run != run_ || !screen || !playTimer) return;
  playTimer->start();
  screen->showFilePicture(bitmap);
  frameShown();
  endOfPass(imagesArray.size());
}

bool Preview::endOfPass(std::size_t frameCount) {
  if (playFrame < static_cast<int>(frameCount) - 1) {
    ++playFrame;
    return false;
  }
  playFrame = 0;
  if (view()->loops()) return false;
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
  PreviewScreen* screen = view();
  if (!screen) return;
  showPlayButton();
  setFeedback("");
  if (screen->showsBitmaps()) {
    const auto& frames = screen->frames().bitmaps;
    if (!frames.empty()) screen->showBitmap(frames.front());
  } else if (screen->showsFiles()) {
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
  PreviewScreen* screen = view();
  if (run != run_ || !screen) return;
  if (!image.bitmap) {
    setFeedback(unreadable(image));
    return;
  }
  screen->showFilePicture(image.bitmap);
}

void Preview::showPlayButton() {
  if (PreviewScreen* screen = view()) screen->showPlaying(false);
}

void Preview::setFeedback(const std::string& text) {
  if (PreviewScreen* screen = view()) screen->showFeedback(text);
}

}  // namespace kadrel

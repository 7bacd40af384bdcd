#include "capture/Capture.h"

#include <algorithm>
#include <limits>

#include "capture/CaptureView.h"
#include "media/VideoList.h"
#include "platform/Png.h"
#include "settings/Settings.h"
#include "ui/thrownMessage.h"

namespace kadrel {

namespace {

std::string twoDigits(long long number) {
  return (number < 10 ? "0" : "") + std::to_string(number);
}

std::string framesWord(int frames) {
  return std::to_string(frames) + (frames == 1 ? " frame" : " frames");
}

}  // namespace

Capture::Capture(AppContext& context, Cam& cam) : context_(context), cam_(cam) {}

Capture::~Capture() {
  endCapture();
  if (noticeTask_) context_.loop.cancel(noticeTask_);
}

long long Capture::settingNumber(const std::string& text) {
  long long value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') break;
    value = std::min<long long>(value * 10 + (c - '0'), 1'000'000'000);
  }
  return value;
}

std::string Capture::formatElapsed(long long seconds) {
  const long long minutes = seconds / 60;
  const long long hours = minutes / 60;
  if (hours == 0) return twoDigits(minutes) + ":" + twoDigits(seconds % 60);
  return twoDigits(hours) + ":" + twoDigits(minutes % 60) + ":" + twoDigits(seconds % 60);
}

void Capture::startCaptureHandler() {
  auto* view = dynamic_cast<CaptureView*>(context_.nav.activeScreen());
  const std::shared_ptr<XmlRecord> source =
      view && view->_tempSettings ? view->_tempSettings : context_.settings;
  startCapture(source ? std::make_shared<XmlRecord>(*source) : nullptr, CaptureHandoff::Screens);
}

void Capture::startCapture(std::shared_ptr<XmlRecord> settings, CaptureHandoff handoff) {
  if (captureTimer) captureTimer->reset();
  endCapture();
  if (noticeTask_) context_.loop.cancel(noticeTask_);
  noticeTask_ = 0;
  // A new capture on the same screen: the reason the last one stopped no longer holds.
  if (Part* notice = menuText("captureNoticeClip")) notice->parent()->visible = false;
  if (!settings) settings = std::make_shared<XmlRecord>(*XmlRecord::parse(Settings::defaultText()));
  _captureSettings = std::move(settings);
  handoff_ = handoff;

  const long long every = settingNumber(_captureSettings->value("captureEvery"));
  const std::string scale = _captureSettings->value("timeScale");
  captureTimerRatio = every * (scale == "minutes" ? 60000 : 1000);

  captureDuration = context_.loop.now();
  captureArray = {};
  captureFrames = 0;
  _totalTime.clear();
  memoryUsed_ = 0;
  const auto available = availableMemory ? availableMemory() : std::nullopt;
  memoryBudget_ =
      available ? static_cast<std::uint64_t>(*available * kMemoryShare) : kFallbackMemoryBytes;

  if (const auto size = parseResolution(_captureSettings->value("resolution"))) {
    if (!cam_.camVid || cam_.camVid->width() != size->first) {
      cam_.initVideo(size->first, size->second);
    }
  }
  if (diskMode()) {
    tempDir =
        VideoList::freeCaptureFolder(context_.files, context_.appDir / VideoList::kTempFolder);
    tmpNumber = std::stoi(tempDir.filename().string().substr(
        std::string_view(VideoList::kCaptureFolderPrefix).size()));
  }

  running_ = true;
  frameTask_ = context_.loop.onFrame([this] { timeCountHandler(); });
  getBitmapData();
}

bool Capture::diskMode() const {
  return _captureSettings && _captureSettings->value("captureMethod") == "disk";
}

void Capture::armTimer() {
  // An interval under one tick would make a timer that never completes.
  const long long ticks = std::clamp<long long>(static_cast<long long>(captureTimerRatio / kTickMs),
                                                1, std::numeric_limits<int>::max());
  captureTimer = std::make_unique<Timer>(context_.loop, kTickMs, static_cast<int>(ticks));
  captureTimer->onComplete = [this] { getBitmapData(); };
  captureTimer->start();
}

void Capture::getBitmapData() {
  std::shared_ptr<Bitmap> bitmap = cam_.renderBitData();
  // The engine owns the grabbed frame; the camera source keeps no second reference to it.
  cam_.camBitData.reset();
  if (bitmap) {
    const bool stored =
        diskMode() ? storeOnDisk(std::move(bitmap)) : storeInMemory(std::move(bitmap));
    if (!stored) return;
  }
  const std::string limitMode = _captureSettings->value("limitMode");
  if (limitMode == "frame" &&
      captureFrames >= settingNumber(_captureSettings->value("limitValue"))) {
    stopCaptureHandler();
    return;
  }
  armTimer();
}

bool Capture::storeOnDisk(std::shared_ptr<Bitmap> bitmap) {
  const std::string bytes = png::encode(*bitmap, kFrameCompressionLevel);
  bitmap.reset();
  if (captureFrames > 0 && !context_.files.exists(tempDir)) {
    // The frames written so far went with the folder: there is nothing left to preview.
    captureArray = {};
    failCapture("The capture folder was removed: capture stopped after " + stoppedAfter());
    return false;
  }
  const auto file = tempDir / ("capturedFrame" + std::to_string(captureFrames + 1) + ".png");
  const Status written =
      bytes.empty() ? Status::failure("encoding failed") : context_.files.write(file, bytes);
  if (!written) {
    context_.files.remove(file).ignoreFailure();
    const bool full = context_.files.freeSpace(tempDir) < bytes.size();
    failCapture((full ? "Storage full" : "Cannot save frames") +
                std::string(": capture stopped after ") + stoppedAfter());
    return false;
  }
  captureArray.files.push_back(file);
  ++captureFrames;
  const auto freeMb = context_.files.freeSpace(tempDir) / 1024 / 1024;
  reportFrame(file, std::to_string(freeMb) + " Mb free");
  return true;
}

bool Capture::storeInMemory(std::shared_ptr<Bitmap> bitmap) {
  const std::uint64_t bytes = bitmap->pixels().size() * sizeof(std::uint32_t);
  if (memoryUsed_ + bytes > memoryBudget_) {
    failCapture("Memory full: capture stopped after " + stoppedAfter());
    return false;
  }
  memoryUsed_ += bytes;
  captureArray.bitmaps.push_back(std::move(bitmap));
  ++captureFrames;
  reportFrame({}, "Memory");
  return true;
}

void Capture::reportFrame(const std::filesystem::path& file, const std::string& storageText) {
  std::string framesText;
  if (_captureSettings->value("limitMode") == "frame") {
    framesText =
        std::to_string(captureFrames) + " of " + _captureSettings->value("limitValue") + " Frames";
  } else {
    framesText = framesWord(captureFrames) + " captured";
  }
  if (Part* text = menuText("captureDiskClip")) text->text = storageText;
  if (Part* text = menuText("captureFramesClip")) text->text = framesText;
  if (onFrameStored) {
    onFrameStored(CaptureProgress{captureFrames, file, context_.loop.now() - captureDuration,
                                  framesText, storageText});
  }
}

void Capture::timeCountHandler() {
  const auto seconds = static_cast<long long>((context_.loop.now() - captureDuration) / 1000);
  _totalTime = formatElapsed(seconds);
  const bool timeMode = _captureSettings->value("limitMode") == "time";
  const long long limit = settingNumber(_captureSettings->value("limitValue"));
  if (Part* text = menuText("captureRecordClip")) {
    text->text = timeMode ? _totalTime + " of " + formatElapsed(limit) : _totalTime;
  }
  if (timeMode && seconds >= limit) stopCaptureHandler();
}

void Capture::stopCaptureHandler() {
  if (!running_) return;
  endCapture();
  if (onStopped) onStopped({});
  if (handoff_ == CaptureHandoff::Screens) handOff();
}

void Capture::endCapture() {
  running_ = false;
  captureTimer.reset();
  if (frameTask_) context_.loop.cancel(frameTask_);
  frameTask_ = 0;
}

void Capture::failCapture(const std::string& problem) {
  endCapture();
  if (onStopped) onStopped(problem);
  if (handoff_ == CaptureHandoff::Report) return;
  thrownMessage::raise(problem, kProblemNoticeMs, context_.stage);
  Part* notice = menuText("captureNoticeClip");
  if (!notice) {
    handOff();
    return;
  }
  notice->text = problem;
  notice->parent()->visible = true;
  // Move on only if the user is still looking at this capture screen when the notice ends.
  const Lifetime::Watch screen = notice->lifetime();
  noticeTask_ = context_.loop.delay(kProblemNoticeMs, [this, screen] {
    noticeTask_ = 0;
    if (screen.alive()) handOff();
  });
}

void Capture::handOff() {
  if (captureArray.empty()) {
    context_.nav.popToFirst();
    return;
  }
  ScreenData data;
  data.imagesArray = captureArray;
  if (!_totalTime.empty()) data.totalTime = _totalTime;
  data.captureMethod = diskMode() ? "disk" : "memory";
  context_.nav.push("PreviewView", std::move(data));
}

std::string Capture::stoppedAfter() const {
  return framesWord(captureFrames);
}

Part* Capture::menuText(const std::string& item) {
  Screen* screen = context_.nav.activeScreen();
  if (!screen || screen->name() != "CaptureView") return nullptr;
  Part* part = screen->find(item);
  return part ? part->find("itemText") : nullptr;
}

}  // namespace kadrel

#include "capture/Capture.h"

#include <algorithm>
#include <limits>
#include <system_error>
#include <utility>
#include <vector>

#include "capture/CapturePlan.h"
#include "media/VideoList.h"
#include "platform/AvailableMemory.h"
#include "platform/Translation.h"
#include "settings/Settings.h"
#include "settings/SettingsValues.h"

namespace kadrel {

namespace {

constexpr std::string_view kFramePrefix = "capturedFrame";
constexpr std::string_view kFrameSuffix = ".png";
constexpr const char* kRecordRoot = "kadrel_capture";
// The settings a capture runs by, kept in its record.
constexpr const char* kRecordedSettings[] = {"captureEvery",  "timeScale", "resolution",
                                             "captureMethod", "limitMode", "limitValue",
                                             "captureWindow", "location"};
constexpr std::uint64_t kMaxRecordBytes = 64 * 1024;

std::string twoDigits(long long number) {
  return (number < 10 ? "0" : "") + std::to_string(number);
}

// The system's reason at the end of a Files message ("Cannot create PATH: REASON").
std::string reasonOf(const Status& failure) {
  const std::string& message = failure.error();
  const auto colon = message.rfind(": ");
  return colon == std::string::npos ? message : message.substr(colon + 2);
}

bool isStorageFull(const std::string& reason) {
  return reason == std::make_error_code(std::errc::no_space_on_device).message();
}

}  // namespace

Capture::Capture(EventLoop& loop, Files& files, Cam& cam, const std::filesystem::path& mediaFolder)
    : availableMemory(availableMemoryBytes),
      writer(std::make_unique<CaptureWriter>(loop, files)),
      loop_(loop),
      files_(files),
      cam_(cam),
      mediaFolder_(mediaFolder) {}

Capture::Capture(Services& services, Cam& cam)
    : Capture(services.loop, services.files, cam, services.appDir) {}

Capture::~Capture() {
  endCapture();
  // Lets the frame under way reach storage whole; its outcome is dropped.
  writer.reset();
}

std::string Capture::formatElapsed(long long seconds) {
  const long long minutes = seconds / 60;
  const long long hours = minutes / 60;
  if (hours == 0) return twoDigits(minutes) + ":" + twoDigits(seconds % 60);
  return twoDigits(hours) + ":" + twoDigits(minutes % 60) + ":" + twoDigits(seconds % 60);
}

std::string Capture::frameName(int number) {
  return std::string(kFramePrefix) + std::to_string(number) + std::string(kFrameSuffix);
}

int Capture::frameNumberOf(const std::string& name) {
  if (!name.starts_with(kFramePrefix) || !name.ends_with(kFrameSuffix)) return 0;
  const std::string_view digits = std::string_view(name).substr(
      kFramePrefix.size(), name.size() - kFramePrefix.size() - kFrameSuffix.size());
  if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos) return 0;
  return static_cast<int>(
      std::min<long long>(SettingsValues::number(digits), std::numeric_limits<int>::max()));
}

// Files written under a temporary name and renamed are never cut off; an empty one can only come
// from a writer that did not work that way.
std::map<int, std::filesystem::path> Capture::wholeFramesIn(const Files& files,
                                                            const std::filesystem::path& folder) {
  std::map<int, std::filesystem::path> frames;
  for (const FileEntry& entry : files.list(folder)) {
    const int number = entry.isFolder ? 0 : frameNumberOf(entry.name);
    if (number > 0 && entry.sizeBytes > 0) frames[number] = entry.path;
  }
  return frames;
}

std::filesystem::path Capture::recordPathOf(const std::filesystem::path& folder) {
  return folder.parent_path() / (folder.filename().string() + ".xml");
}

Capture::ListenerId Capture::listen(CaptureListener listener) {
  return listeners_.add(std::move(listener));
}

void Capture::unlisten(ListenerId id) {
  listeners_.remove(id);
}

template <class Member, class... Args>
void Capture::report(Member member, const Args&... args) {
  listeners_.each([&](const CaptureListener& listener) {
    if (const auto& callback = listener.*member) callback(args...);
  });
}

void Capture::begin(std::shared_ptr<XmlRecord> settings) {
  if (running_ && settings_.storage == StorageMethod::Disk) writeRecord(true);
  endCapture();
  capturedThisRun_ = true;
  ++generation_;
  writing_ = false;
  stopWhenWritten_ = false;
  _captureSettings = std::move(settings);
  settings_ = CaptureSettings::from(*_captureSettings);
  captureTimerRatio = settings_.intervalMs;
  captureArray = {};
  captureFrames = 0;
  skippedFrames = 0;
  cameraAway_ = false;
  _totalTime.clear();
  reportedOpening_.reset();
  schedule_.reset();
  if (const auto rules = rulesOf(settings_)) schedule_.emplace(*rules, captureTimerRatio);
  memoryUsed_ = 0;
  const auto available = availableMemory ? availableMemory() : std::nullopt;
  memoryBudget_ =
      available ? static_cast<std::uint64_t>(*available * kMemoryShare) : kFallbackMemoryBytes;
  if (settings_.size && (!cam_.camVid || cam_.camVid->width() != settings_.size->first)) {
    cam_.initVideo(settings_.size->first, settings_.size->second);
  }
}

void Capture::startCaptureHandler(const std::shared_ptr<const XmlRecord>& settings) {
  begin(std::make_shared<XmlRecord>(settings ? *settings
                                             : *XmlRecord::parse(Settings::defaultText())));
  captureDuration = loop_.now();
  if (settings_.storage == StorageMethod::Disk) {
    tempDir = VideoList::freeCaptureFolder(files_, mediaFolder_ / VideoList::kTempFolder);
    tmpNumber = static_cast<int>(SettingsValues::number(tempDir.filename().string().substr(
        std::string_view(VideoList::kCaptureFolderPrefix).size())));
    writeRecord(false);
  }
  running_ = true;
  frameTask_ = loop_.onFrame([this] { timeCountHandler(); });
  report(&CaptureListener::started);
  if (running_) stepDue();
}

Status Capture::resumeCaptureHandler(const std::filesystem::path& folder) {
  const std::string name = folder.filename().string();
  if (running_) {
    return Status::failure(fillIn(tr("Cannot continue {1}: a capture is running"), {name}));
  }
  const Result<std::string> text = files_.read(recordPathOf(folder), kMaxRecordBytes);
  if (!text) {
    return Status::failure(fillIn(tr("Cannot continue {1}: {2}"), {name, reasonOf(text.status())}));
  }
  const auto record = XmlRecord::parse(*text);
  if (!record || record->rootName() != kRecordRoot) {
    return Status::failure(fillIn(tr("Cannot continue {1}: its record is damaged"), {name}));
  }
  if (!files_.isFolder(folder)) {
    return Status::failure(fillIn(tr("Cannot continue {1}: the folder is gone"), {name}));
  }
  auto settings = std::make_shared<XmlRecord>(*XmlRecord::parse(Settings::defaultText()));
  for (const char* value : kRecordedSettings) settings->setValue(value, record->value(value));
  settings->setValue("captureMethod", CaptureSettings::textOf(StorageMethod::Disk));
  begin(std::move(settings));

  tempDir = folder;
  tmpNumber = static_cast<int>(SettingsValues::number(std::string_view(name).substr(
      std::min(name.size(), std::string_view(VideoList::kCaptureFolderPrefix).size()))));
  const auto frames = wholeFramesIn(files_, folder);
  for (const auto& [number, file] : frames) captureArray.files.push_back(file);
  captureFrames = frames.empty() ? 0 : frames.rbegin()->first;
  captureDuration = loop_.now() - static_cast<double>(captureFrames) * captureTimerRatio;
  std::vector<std::filesystem::path> partials;
  for (const FileEntry& entry : files_.list(folder)) {
    if (Files::isPartial(entry.name)) partials.push_back(entry.path);
  }
  // Pieces of a frame cut off by the end of the last run; nothing keeps them.
  if (!partials.empty()) writer->remove(std::move(partials), [](WriteOutcome) {});
  writeRecord(false);

  running_ = true;
  frameTask_ = loop_.onFrame([this] { timeCountHandler(); });
  report(&CaptureListener::started);
  if (!running_) return {};
  if (limitReached()) {
    stopCaptureHandler();
  } else {
    stepDue();
  }
  return {};
}

std::size_t Capture::framesIn(const std::filesystem::path& folder) const {
  return wholeFramesIn(files_, folder).size();
}

std::optional<std::filesystem::path> Capture::unfinishedCapture() const {
  if (capturedThisRun_) return std::nullopt;
  const auto tmp = mediaFolder_ / VideoList::kTempFolder;
  std::optional<std::filesystem::path> latest;
  long long latestNumber = -1;
  for (const FileEntry& entry : files_.list(tmp)) {
    const std::string& name = entry.name;
    if (entry.isFolder || !name.starts_with(VideoList::kCaptureFolderPrefix) ||
        !name.ends_with(".xml")) {
      continue;
    }
    const auto folder = tmp / name.substr(0, name.size() - 4);
    const long long number = SettingsValues::number(folder.filename().string().substr(
        std::string_view(VideoList::kCaptureFolderPrefix).size()));
    if (number <= latestNumber || !files_.isFolder(folder)) {
      continue;
    }
    const auto text = files_.read(entry.path, kMaxRecordBytes);
    const auto record = text ? XmlRecord::parse(*text) : Result<XmlRecord>(text.status());
    if (!record || record->rootName() != kRecordRoot || record->value("ended") == "yes") continue;
    if (wholeFramesIn(files_, folder).empty()) continue;
    latest = folder;
    latestNumber = number;
  }
  return latest;
}

void Capture::writeRecord(bool ended) {
  auto record = *XmlRecord::parse(std::string("<") + kRecordRoot + "/>");
  for (const char* value : kRecordedSettings)
    record.setValue(value, _captureSettings->value(value));
  record.setValue("ended", ended ? "yes" : "no");
  // A record that cannot be written only costs the chance to continue; the frame writes report
  // what is wrong with the storage.
  writer->writeFile(recordPathOf(tempDir), record.toString(),
                    lifetime_.guard([this](const WriteOutcome& outcome) {
                      if (outcome.status) report(&CaptureListener::recordWritten);
                    }));
}

bool Capture::limitReached() const {
  return settings_.limit == LimitMode::Frame && captureFrames >= settings_.limitValue;
}

void Capture::armTimer() {
  // An interval under one tick would make a timer that never completes.
  const long long ticks = std::clamp<long long>(static_cast<long long>(captureTimerRatio / kTickMs),
                                                1, std::numeric_limits<int>::max());
  captureTimer = std::make_unique<Timer>(loop_, kTickMs, static_cast<int>(ticks));
  captureTimer->onComplete = [this] { stepDue(); };
  captureTimer->start();
}

void Capture::setSchedule(const ScheduleRules& rules, const WallClock& clock) {
  scheduleRules_ = rules;
  wallClock_ = &clock;
}

std::optional<ScheduleRules> Capture::rulesOf(const CaptureSettings& settings) const {
  ScheduleRules rules = scheduleRules_.value_or(ScheduleRules{});
  // A window given with the schedule holds over one from the capture's settings.
  if (settings.daylight && !rules.window && !rules.daylight) rules.daylight = settings.daylight;
  if (!scheduleRules_ && !rules.daylight) return std::nullopt;
  return rules;
}

void Capture::stepDue() {
  if (!schedule_) {
    getBitmapData();
    return;
  }
  const ScheduleDecision decision = schedule_->next({loop_.now(), wallClock_->nowMs()});
  const std::uint64_t generation = generation_;
  if (decision.skippedSlots > 0) report(&CaptureListener::slotsSkipped, decision.skippedSlots);
  if (decision.polarDays) report(&CaptureListener::polarDays, *decision.polarDays);
  if (decision.windowOpensMs && decision.windowOpensMs != reportedOpening_) {
    reportedOpening_ = decision.windowOpensMs;
    report(&CaptureListener::windowClosed, *decision.windowOpensMs);
  }
  if (generation != generation_ || !running_) return;
  if (decision.take) {
    getBitmapData();
  } else {
    scheduleWait_ = loop_.delay(decision.waitMs, [this] {
      scheduleWait_ = 0;
      stepDue();
    });
  }
}

void Capture::getBitmapData() {
  followCamera();
  if (cameraAway_ && loop_.now() - cam_.cam.pictureTimeMs() >= captureTimerRatio) {
    // The last picture is older than the interval: storing it would repeat a moment.
    ++skippedFrames;
    report(&CaptureListener::cameraAway, true, skippedFrames);
    stepDone();
    return;
  }
  std::shared_ptr<Bitmap> bitmap = cam_.renderBitData();
  // The engine owns the grabbed frame; the camera source keeps no second reference to it.
  cam_.camBitData.reset();
  if (bitmap) bitmap->setTakenAt(FrameTime::at(wallClock_->nowMs()));
  if (!bitmap) {
    stepDone();
  } else if (settings_.storage == StorageMethod::Disk) {
    storeOnDisk(std::move(bitmap));
  } else if (storeInMemory(std::move(bitmap))) {
    stepDone();
  }
}

void Capture::storeOnDisk(std::shared_ptr<Bitmap> bitmap) {
  if (captureFrames > 0 && !files_.exists(tempDir)) {
    // The frames written so far went with the folder: there is nothing left to preview.
    captureArray = {};
    finish(fillIn(tr("The capture folder {1} was removed: capture stopped after {2}"),
                  {tempDir.string(), stoppedAfter()}));
    return;
  }
  const auto file = tempDir / frameName(captureFrames + 1);
  writing_ = true;
  const std::uint64_t generation = generation_;
  writer->writeFrame(std::move(bitmap), file, kFrameCompressionLevel,
                     [this, generation, file](WriteOutcome outcome) {
                       if (generation == generation_) frameWritten(file, std::move(outcome));
                     });
}

void Capture::frameWritten(const std::filesystem::path& file, WriteOutcome outcome) {
  writing_ = false;
  if (!outcome.status) {
    const std::string reason = reasonOf(outcome.status);
    finish(fillIn(isStorageFull(reason) ? tr("Storage full ({1}): capture stopped after {2}")
                                        : tr("Cannot save frames ({1}): capture stopped after {2}"),
                  {reason, stoppedAfter()}));
    return;
  }
  captureArray.files.push_back(file);
  ++captureFrames;
  const std::uint64_t generation = generation_;
  reportFrame(file, CapturePlan::freeSpaceText(outcome.freeBytes), outcome);
  if (generation != generation_) return;
  if (stopWhenWritten_) {
    finish({});
  } else {
    stepDone();
  }
}

bool Capture::storeInMemory(std::shared_ptr<Bitmap> bitmap) {
  const std::uint64_t bytes = bitmap->pixels().size() * sizeof(std::uint32_t);
  if (memoryUsed_ + bytes > memoryBudget_) {
    finish(fillIn(tr("Memory full: capture stopped after {1}"), {stoppedAfter()}));
    return false;
  }
  memoryUsed_ += bytes;
  captureArray.bitmaps.push_back(std::move(bitmap));
  ++captureFrames;
  const std::uint64_t generation = generation_;
  reportFrame({}, tr("Memory"));
  return generation == generation_;
}

void Capture::reportFrame(const std::filesystem::path& file, const std::string& storageText,
                          const WriteOutcome& outcome) {
  const std::string framesText =
      settings_.limit == LimitMode::Frame
          ? fillIn(tr("{1} of {2} Frames"), {std::to_string(captureFrames), settings_.limitText})
          : fillIn(trPlural("{1} frame captured", "{1} frames captured", captureFrames),
                   {std::to_string(captureFrames)});
  report(&CaptureListener::frameStored,
         CaptureProgress{captureFrames, file, loop_.now() - captureDuration, framesText,
                         storageText, outcome.frameBytes, outcome.freeBytes});
}

void Capture::stepDone() {
  if (!running_) return;
  if (limitReached()) {
    stopCaptureHandler();
  } else if (schedule_ && schedule_->rules().clock == ScheduleClock::Wall) {
    stepDue();
  } else {
    armTimer();
  }
}

void Capture::followCamera() {
  const bool away = cam_.cam.reconnecting();
  if (away == cameraAway_) return;
  cameraAway_ = away;
  report(&CaptureListener::cameraAway, away, skippedFrames);
}

void Capture::timeCountHandler() {
  followCamera();
  if (!running_) return;
  const auto seconds = static_cast<long long>((loop_.now() - captureDuration) / 1000);
  _totalTime = formatElapsed(seconds);
  const bool timeMode = settings_.limit == LimitMode::Time;
  report(&CaptureListener::elapsed,
         timeMode ? fillIn(tr("{1} of {2}"), {_totalTime, formatElapsed(settings_.limitValue)})
                  : _totalTime);
  if ((timeMode && seconds >= settings_.limitValue) ||
      (schedule_ && schedule_->ended(wallClock_->nowMs()))) {
    stopCaptureHandler();
  }
}

void Capture::stopCaptureHandler() {
  if (!running_) return;
  endCapture();
  if (writing_) {
    stopWhenWritten_ = true;
    return;
  }
  finish({});
}

void Capture::suspendCaptureHandler() {
  if (!running_) return;
  keepUnfinished_ = true;
  stopCaptureHandler();
}

void Capture::endCapture() {
  running_ = false;
  captureTimer.reset();
  if (frameTask_) loop_.cancel(frameTask_);
  frameTask_ = 0;
  if (scheduleWait_) loop_.cancel(scheduleWait_);
  scheduleWait_ = 0;
}

void Capture::finish(const std::string& problem) {
  endCapture();
  writing_ = false;
  stopWhenWritten_ = false;
  const bool keepUnfinished = std::exchange(keepUnfinished_, false);
  if (settings_.storage == StorageMethod::Disk) {
    if (captureArray.files.empty()) {
      // Nothing of this capture is left to keep or continue.
      writer->remove({tempDir, recordPathOf(tempDir)}, [](WriteOutcome) {});
    } else if (!keepUnfinished) {
      writeRecord(true);
    }
  }
  report(&CaptureListener::stopped, problem);
}

std::string Capture::cameraLostText(int skippedFrames) {
  if (skippedFrames <= 0) return tr("Camera lost, reconnecting …");
  return fillIn(trPlural("Camera lost, reconnecting … {1} frame skipped",
                         "Camera lost, reconnecting … {1} frames skipped",
                         static_cast<unsigned long>(skippedFrames)),
                {std::to_string(skippedFrames)});
}

std::string Capture::slotsSkippedText(long long slots) {
  return fillIn(trPlural("Behind the clock: {1} slot skipped",
                         "Behind the clock: {1} slots skipped", static_cast<unsigned long>(slots)),
                {std::to_string(slots)});
}

std::string Capture::polarDaysText(DaylightWindow::DayKind kind) {
  return kind == DaylightWindow::DayKind::MidnightSun
             ? trMark("Midnight sun: the window is the whole day")
             : trMark("Polar night: the sun does not reach the window, no frames until it does");
}

std::string Capture::stoppedAfter() const {
  return CapturePlan::framesText(captureFrames);
}

}  // namespace kadrel

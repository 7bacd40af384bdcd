#include "capture/CaptureView.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "format/LocalTime.h"
#include "platform/Translation.h"
#include "settings/SettingsValues.h"
#include "ui/Widgets.h"
#include "ui/thrownMessage.h"

namespace kadrel {

namespace {

constexpr const char* kNoWindowText =
    trMark("The capture window or its location in settings.xml is not valid: capturing all day");

}  // namespace

CaptureView::CaptureView(AppContext& context, Cam& cam, Capture& capture, const ScreenData& data)
    : Screen("CaptureView", data), context_(context), cam_(cam), capture_(capture) {
  Part& root = this->root();
  widgets::addBackground(root, context.stage.width(), context.stage.height());
  videoGroup = &root.add("videoGroup");
  videoGroup->touchable = false;
  captureMenuUI =
      static_cast<captureMenuClipUI*>(&root.add(std::make_unique<captureMenuClipUI>(context.loop)));
  // The menu is drawn for the phone held sideways, turned like the picture.
  captureMenuUI->rotation = 90;
}

CaptureView::~CaptureView() {
  context_.stage.setFacing(Facing::Upright);
  stopFollowing();
  // The camera may be gone already at the end of the application: leaving the screen, its
  // deactivation told the camera that the live view ended.
  if (frameTask_) context_.loop.cancel(frameTask_);
  if (noticeTask_) context_.loop.cancel(noticeTask_);
}

std::string CaptureView::intervalText(const XmlRecord& settings) {
  const std::string every = settings.value("captureEvery");
  // "01" is one as well: the engine reads the same text as a number.
  const auto count = static_cast<unsigned long>(SettingsValues::number(every));
  switch (CaptureSettings::timeScaleOf(settings.value("timeScale"))) {
    case TimeScale::Seconds:
      return fillIn(trPlural("Every {1} sec", "Every {1} secs", count), {every});
    case TimeScale::Minutes:
      return fillIn(trPlural("Every {1} min", "Every {1} mins", count), {every});
    case TimeScale::Other:
      break;
  }
  // TRANSLATORS: an interval whose unit is unknown; the blank stands where the unit would be.
  return fillIn(tr("Every {1} "), {every});
}

void CaptureView::viewActivateHandler() {
  const std::string current = context_.settings ? context_.settings->toString() : std::string();
  auto copy = XmlRecord::parse(current);
  _tempSettings = copy ? std::make_shared<XmlRecord>(std::move(*copy)) : nullptr;
  if (!_tempSettings) return;

  if (!setupDone) {
    captureMenuUI->item("captureRecordClip").addEventListener(events::CLICK, [this](Event&) {
      captureClickHandler();
    });
    captureMenuUI->item("captureCancelClip").addEventListener(events::CLICK, [this](Event&) {
      captureCancelHandler();
    });
    captureMenuUI->item("captureResumeClip").addEventListener(events::CLICK, [this](Event&) {
      resumeCaptureHandler();
    });
    setupDone = true;
  }
  showSettings();
  followCapture();
  resumable_ = capture_.running() ? std::nullopt : capture_.unfinishedCapture();
  Part& resume = captureMenuUI->getSource().get("captureResumeClip");
  resume.visible = resumable_.has_value();
  if (resumable_) resume.get("itemText").text = resumeOffer(*resumable_);
  showLivePicture();
  context_.stage.setFacing(Facing::QuarterTurned);
}

std::string CaptureView::resumeOffer(const std::filesystem::path& folder) const {
  const std::size_t frames = capture_.framesIn(folder);
  return fillIn(trPlural("Continue the last capture? {1}, {2} frame",
                         "Continue the last capture? {1}, {2} frames", frames),
                {folder.filename().string(), std::to_string(frames)});
}

void CaptureView::showSettings() {
  captureMenuUI->setSettings(_tempSettings);
  captureMenuUI->itemText("captureResolutionClip").text =
      SettingsValues::resolutionLabel(_tempSettings->value("resolution"));
  captureMenuUI->showStorage(CaptureSettings::storageOf(_tempSettings->value("captureMethod")) ==
                             StorageMethod::Memory);
  captureMenuUI->itemText("captureFramesClip").text = intervalText(*_tempSettings);
}

void CaptureView::followCapture() {
  if (listener_) return;
  CaptureListener listener;
  listener.started = [this] { captureStarted(); };
  listener.frameStored = [this](const CaptureProgress& progress) {
    captureMenuUI->itemText("captureFramesClip").text = progress.framesText;
    captureMenuUI->itemText("captureDiskClip").text = progress.storageText;
    // The window is open again.
    if (std::exchange(windowNoticeShown_, false)) showNotice({}, NoticeKind::Problem);
  };
  listener.windowClosed = [this](std::int64_t opensMs) {
    showNotice(windowOpensText(opensMs, capture_.wallClock().nowMs()), NoticeKind::Waiting);
  };
  listener.polarDays = [this](DaylightWindow::DayKind kind) {
    thrownMessage::raise(tr(Capture::polarDaysText(kind)), kProblemNoticeMs, context_.stage);
  };
  listener.elapsed = [this](const std::string& recordText) {
    captureMenuUI->itemText("captureRecordClip").text = recordText;
  };
  listener.cameraAway = [this](bool away, int skippedFrames) {
    showNotice(away ? Capture::cameraLostText(skippedFrames) : std::string(), NoticeKind::Problem);
  };
  listener.stopped = [this](const std::string& problem) { captureStopped(problem); };
  listener_ = capture_.listen(std::move(listener));
  followed_ = WeakRef<Capture>(capture_, capture_.watch());
}

std::string CaptureView::windowOpensText(std::int64_t opensMs, std::int64_t nowMs) {
  const LocalTime opens = LocalTime::at(opensMs);
  if (opens.date == LocalTime::at(nowMs).date) {
    return tr("Waiting for the window: opens at ") + LocalTime::clockText(opens.minuteOfDay());
  }
  return tr("Waiting for the window: opens ") + opens.text();
}

void CaptureView::showNotice(const std::string& text, NoticeKind kind) {
  Part& notice = captureMenuUI->getSource().get("captureNoticeClip");
  notice.get("itemText").text = text;
  notice.look = kind == NoticeKind::Waiting ? 2 : 1;
  notice.visible = !text.empty();
  windowNoticeShown_ = notice.visible && kind == NoticeKind::Waiting;
}

void CaptureView::stopFollowing() {
  if (listener_ && followed_) followed_->unlisten(*listener_);
  listener_.reset();
}

void CaptureView::showLivePicture() {
  videoGroup->removeChildren();
  camContainer = &videoGroup->add("camContainer");
  camContainer->rotation = 90;
  camContainer->touchable = false;
  videoPicture = &camContainer->add("camVid", PartKind::VideoSurface);
  videoPicture->touchable = false;
  if (frameTask_) return;
  // The picture is drawn on every display frame: the camera hands its pictures over to those
  // draws, and the frame tick is the one wake-up per picture.
  frameTask_ = context_.loop.onFrame([this] { refreshPicture(); });
  cam_.cam.setLiveView(true);
}

void CaptureView::stopLivePicture() {
  if (!frameTask_) return;
  context_.loop.cancel(frameTask_);
  frameTask_ = 0;
  cam_.cam.setLiveView(false);
}

void CaptureView::viewResizeHandler(int width, int height) {
  stagewidth = width;
  stageheight = height;
  widgets::fitChrome(root(), width, height, context_.stage);
  // The whole menu fits the display; its column lies along the top edge.
  const double menuScale =
      std::min(width / captureMenuClipUI::kMenuHeight, height / captureMenuClipUI::kMenuWidth);
  captureMenuUI->x = width;
  captureMenuUI->scaleX = captureMenuUI->scaleY = menuScale;
  if (videoPicture) placeLivePicture();
}

void CaptureView::placeLivePicture() {
  // The turned picture fits, whole and centred, in the area under the menu's column.
  const double top = captureMenuClipUI::kColumnWidth * captureMenuUI->scaleY;
  const double freeHeight = std::max(1.0, stageheight - top);
  resizeRatio = std::min(stagewidth / kPictureHeight, freeHeight / kPictureWidth);
  videoPicture->width = std::max(1.0, std::floor(kPictureWidth * resizeRatio));
  videoPicture->height = std::max(1.0, std::floor(kPictureHeight * resizeRatio));
  const double left = (stagewidth - videoPicture->height) / 2;
  camContainer->x = std::round(left) + videoPicture->height;
  camContainer->y = std::round(top + (freeHeight - videoPicture->width) / 2);
  camVid = std::make_unique<VideoSurface>(cam_.cam, static_cast<int>(videoPicture->width),
                                          static_cast<int>(videoPicture->height));
  refreshPicture();
}

void CaptureView::refreshPicture() {
  if (!camVid || camVid->decodedVideoWidth() == 0) return;
  // An unchanged picture is the same bitmap: the screen keeps what it shows.
  if (BitmapPtr picture = camVid->draw()) videoPicture->bitmap = std::move(picture);
}

void CaptureView::viewDeactivateHandler() {
  // A running capture goes on; the screen no longer shows it.
  context_.stage.setFacing(Facing::Upright);
  stopFollowing();
  stopLivePicture();
}

void CaptureView::lockItems(bool locked) {
  for (const char* name : {"captureDiskClip", "captureResolutionClip", "captureFramesClip"}) {
    captureMenuUI->item(name).touchable = !locked;
  }
}

void CaptureView::showRecording(bool recording) {
  recordingShown_ = recording;
  Part& text = captureMenuUI->itemText("captureRecordClip");
  captureMenuUI->item("captureRecordClip").get("recordInsideClip").look = recording ? 2 : 1;
  text.text = recording ? "00:00:00" : tr("Record");
  text.textColor = recording ? kRecordingColour : kIdleColour;
  lockItems(recording);
}

void CaptureView::captureClickHandler() {
  if (!recordingShown_) {
    capture_.startCaptureHandler(_tempSettings);
  } else {
    showRecording(false);
    capture_.stopCaptureHandler();
  }
}

void CaptureView::resumeCaptureHandler() {
  if (!resumable_ || capture_.running()) return;
  const auto folder = *resumable_;
  if (const Status resumed = capture_.resumeCaptureHandler(folder); !resumed) {
    captureMenuUI->getSource().get("captureResumeClip").visible = false;
    thrownMessage::raise(resumed.error(), kProblemNoticeMs, context_.stage);
  }
}

void CaptureView::captureStarted() {
  if (noticeTask_) context_.loop.cancel(noticeTask_);
  noticeTask_ = 0;
  // A new capture on the same screen: the reason the last one stopped no longer holds, and
  // there is nothing left to offer.
  showNotice({}, NoticeKind::Problem);
  captureMenuUI->getSource().get("captureResumeClip").visible = false;
  resumable_.reset();
  // A continued capture runs by its own settings: the menu shows them.
  _tempSettings = std::make_shared<XmlRecord>(*capture_._captureSettings);
  showSettings();
  showRecording(true);
  // Only a hand-edited settings file gets here: the settings screen saves no such window.
  if (!_tempSettings->value("captureWindow").empty() &&
      !CaptureSettings::daylightOf(*_tempSettings)) {
    showNotice(tr(kNoWindowText), NoticeKind::Problem);
  }
}

void CaptureView::captureStopped(const std::string& problem) {
  if (problem.empty()) {
    handOff();
    return;
  }
  thrownMessage::raise(problem, kProblemNoticeMs, context_.stage);
  // The capture is over: the record item no longer counts time and starts a new one.
  showRecording(false);
  showNotice(problem, NoticeKind::Problem);
  // Moves on only while the user is still looking at this screen (the task ends with it).
  noticeTask_ = context_.loop.delay(kProblemNoticeMs, [this] {
    noticeTask_ = 0;
    handOff();
  });
}

void CaptureView::handOff() {
  if (capture_.captureArray.empty()) {
    context_.nav.popToFirst();
    return;
  }
  ScreenData data;
  data.imagesArray = capture_.captureArray;
  if (!capture_._totalTime.empty()) data.totalTime = capture_._totalTime;
  data.captureMethod = CaptureSettings::textOf(capture_.storageMethod());
  context_.nav.push("PreviewView", std::move(data));
}

void CaptureView::captureCancelHandler() {
  // The stop must not open the preview: this screen stops following first.
  stopFollowing();
  capture_.stopCaptureHandler();
  context_.nav.popToFirst();
}

bool CaptureView::backKeyHandled() {
  captureCancelHandler();
  return true;
}

}  // namespace kadrel

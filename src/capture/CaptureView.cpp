#include "capture/CaptureView.h"

#include <algorithm>
#include <cmath>

#include "settings/SettingsValues.h"
#include "ui/Widgets.h"
#include "ui/thrownMessage.h"

namespace kadrel {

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
  if (frameTask_) context_.loop.cancel(frameTask_);
  if (noticeTask_) context_.loop.cancel(noticeTask_);
}

std::string CaptureView::intervalText(const XmlRecord& settings) {
  const std::string every = settings.value("captureEvery");
  // "01" is one as well: the engine reads the same text as a number.
  const bool one = SettingsValues::number(every) == 1;
  std::string unit;
  switch (CaptureSettings::timeScaleOf(settings.value("timeScale"))) {
    case TimeScale::Seconds:
      unit = one ? "sec" : "secs";
      break;
    case TimeScale::Minutes:
      unit = one ? "min" : "mins";
      break;
    case TimeScale::Other:
      break;
  }
  return "Every " + every + " " + unit;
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
  return "Continue the last capture? " + folder.filename().string() + ", " +
         std::to_string(frames) + (frames == 1 ? " frame" : " frames");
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
  };
  listener.elapsed = [this](const std::string& recordText) {
    captureMenuUI->itemText("captureRecordClip").text = recordText;
  };
  listener.cameraAway = [this](bool away, int skippedFrames) {
    Part& notice = captureMenuUI->getSource().get("captureNoticeClip");
    notice.get("itemText").text = Capture::cameraLostText(skippedFrames);
    notice.visible = away;
  };
  listener.stopped = [this](const std::string& problem) { captureStopped(problem); };
  listener_ = capture_.listen(std::move(listener));
  followed_ = WeakRef<Capture>(capture_, capture_.watch());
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
  if (!frameTask_) frameTask_ = context_.loop.onFrame([this] { refreshPicture(); });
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
  if (frameTask_) context_.loop.cancel(frameTask_);
  frameTask_ = 0;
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
  text.text = recording ? "00:00:00" : "Record";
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
  captureMenuUI->getSource().get("captureNoticeClip").visible = false;
  captureMenuUI->getSource().get("captureResumeClip").visible = false;
  resumable_.reset();
  // A continued capture runs by its own settings: the menu shows them.
  _tempSettings = std::make_shared<XmlRecord>(*capture_._captureSettings);
  showSettings();
  showRecording(true);
}

void CaptureView::captureStopped(const std::string& problem) {
  if (problem.empty()) {
    handOff();
    return;
  }
  thrownMessage::raise(problem, kProblemNoticeMs, context_.stage);
  // The capture is over: the record item no longer counts time and starts a new one.
  showRecording(false);
  Part& notice = captureMenuUI->getSource().get("captureNoticeClip");
  notice.get("itemText").text = problem;
  notice.visible = true;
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

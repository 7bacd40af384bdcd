#include "capture/CaptureView.h"

#include <cmath>

#include "ui/Widgets.h"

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
  if (frameTask_) context_.loop.cancel(frameTask_);
}

std::string CaptureView::intervalText(const XmlRecord& settings) {
  const std::string every = settings.value("captureEvery");
  const std::string scale = settings.value("timeScale");
  // "01" is one as well: the engine reads the same text as a number.
  const bool one = Capture::settingNumber(every) == 1;
  std::string unit;
  if (scale == "seconds") unit = one ? "sec" : "secs";
  if (scale == "minutes") unit = one ? "min" : "mins";
  return "Every " + every + " " + unit;
}

void CaptureView::viewActivateHandler() {
  const std::string current = context_.settings ? context_.settings->toString() : std::string();
  auto copy = XmlRecord::parse(current);
  _tempSettings = copy ? std::make_shared<XmlRecord>(std::move(*copy)) : nullptr;
  if (!_tempSettings) return;
  captureMenuUI->setSettings(_tempSettings);

  if (!setupDone) {
    captureMenuUI->item("captureRecordClip").addEventListener(events::CLICK, [this](Event&) {
      captureClickHandler();
    });
    captureMenuUI->item("captureCancelClip").addEventListener(events::CLICK, [this](Event&) {
      captureCancelHandler();
    });
    setupDone = true;
  }
  captureMenuUI->itemText("captureResolutionClip").text =
      captureMenuClipUI::resolutionName(_tempSettings->value("resolution"));
  captureMenuUI->showStorage(_tempSettings->value("captureMethod") != "disk");
  captureMenuUI->itemText("captureFramesClip").text = intervalText(*_tempSettings);
  showLivePicture();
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
  widgets::fitChrome(root(), width, height);
  captureMenuUI->x = width;
  captureMenuUI->scaleX = captureMenuUI->scaleY = width / captureMenuClipUI::kMenuHeight;
  if (!videoPicture) return;
  resizeRatio = height / kPictureWidth;
  if (kPictureWidth * resizeRatio > width) resizeRatio = width / kPictureHeight;
  videoPicture->width = std::round(kPictureWidth * resizeRatio);
  videoPicture->height = std::round(kPictureHeight * resizeRatio);
  camContainer->x = videoPicture->height;
  camVid = std::make_unique<VideoSurface>(cam_.cam, static_cast<int>(videoPicture->width),
                                          static_cast<int>(videoPicture->height));
  refreshPicture();
}

void CaptureView::refreshPicture() {
  if (!camVid || camVid->decodedVideoWidth() == 0) return;
  if (auto picture = camVid->draw()) {
    videoPicture->bitmap = std::make_shared<const Bitmap>(std::move(*picture));
  }
}

void CaptureView::viewDeactivateHandler() {
  // A running capture goes on; only the live picture stops.
  if (frameTask_) context_.loop.cancel(frameTask_);
  frameTask_ = 0;
}

void CaptureView::lockItems(bool locked) {
  for (const char* name : {"captureDiskClip", "captureResolutionClip", "captureFramesClip"}) {
    captureMenuUI->item(name).touchable = !locked;
  }
}

void CaptureView::captureClickHandler() {
  Part& text = captureMenuUI->itemText("captureRecordClip");
  Part& icon = captureMenuUI->item("captureRecordClip").get("recordInsideClip");
  if (text.text == "Record") {
    icon.look = 2;
    text.text = "00:00:00";
    text.textColor = kRecordingColour;
    lockItems(true);
    capture_.startCaptureHandler();
  } else {
    icon.look = 1;
    text.text = "Record";
    text.textColor = kIdleColour;
    lockItems(false);
    capture_.stopCaptureHandler();
  }
}

void CaptureView::captureCancelHandler() {
  capture_.stopCaptureHandler();
  context_.nav.popToFirst();
}

}  // namespace kadrel

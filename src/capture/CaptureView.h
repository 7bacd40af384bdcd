#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "capture/Cam.h"
#include "capture/Capture.h"
#include "capture/captureMenuClipUI.h"
#include "platform/WeakRef.h"
#include "ui/AppContext.h"
#include "ui/Screen.h"

namespace kadrel {

// The capture screen: the live camera picture turned a quarter turn for the phone held
// sideways, and the capture menu that chooses storage and resolution for this capture only and
// starts and stops the engine. While it is the active screen it follows the engine's reports,
// writes them into the menu and moves on to the preview (or home) screen when a capture ends.
class CaptureView : public Screen {
 public:
  CaptureView(AppContext& context, Cam& cam, Capture& capture, const ScreenData& data);
  ~CaptureView() override;

  // The live picture is scaled as a picture of this size.
  static constexpr double kPictureWidth = 1080;
  static constexpr double kPictureHeight = 720;
  static constexpr std::uint32_t kRecordingColour = 0xFF0000;
  static constexpr std::uint32_t kIdleColour = 0x4D4D4D;
  // How long the screen tells why a capture stopped before the preview opens.
  static constexpr double kProblemNoticeMs = 4000;

  // "Every 5 secs", "Every 1 min"... for the interval settings.
  static std::string intervalText(const XmlRecord& settings);

  void activate() override { viewActivateHandler(); }
  void deactivate() override { viewDeactivateHandler(); }
  void layout(int width, int height) override { viewResizeHandler(width, height); }
  // The back key does what cancel does.
  bool backKeyHandled() override;

  void viewActivateHandler();
  void viewResizeHandler(int width, int height);
  void viewDeactivateHandler();
  void captureClickHandler();
  void captureCancelHandler();
  void resumeCaptureHandler();

  // The settings copy of this capture; the menu changes it, it is never saved.
  std::shared_ptr<XmlRecord> _tempSettings;
  captureMenuClipUI* captureMenuUI = nullptr;
  Part* videoGroup = nullptr;
  Part* camContainer = nullptr;
  // The live picture: a video-surface part whose bitmap follows camVid on display frames.
  Part* videoPicture = nullptr;
  std::unique_ptr<VideoSurface> camVid;
  double resizeRatio = 1;
  int stagewidth = 0;
  int stageheight = 0;
  bool setupDone = false;

 private:
  // "Continue the last capture? tempCaptured_3, 42 frames".
  std::string resumeOffer(const std::filesystem::path& folder) const;
  void showSettings();
  void showLivePicture();
  void placeLivePicture();
  void refreshPicture();
  void lockItems(bool locked);
  void showRecording(bool recording);
  void followCapture();
  void stopFollowing();
  void captureStarted();
  void captureStopped(const std::string& problem);
  void handOff();

  AppContext& context_;
  Cam& cam_;
  Capture& capture_;
  TaskId frameTask_ = 0;
  TaskId noticeTask_ = 0;
  // The record item shows a running capture: a tap then stops rather than starts.
  bool recordingShown_ = false;
  std::optional<Capture::ListenerId> listener_;
  // The engine listened to: at the end of the application it may go before its screen.
  WeakRef<Capture> followed_;
  // The unfinished capture that the menu offers to continue.
  std::optional<std::filesystem::path> resumable_;
};

}  // namespace kadrel

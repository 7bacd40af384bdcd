#pragma once

#include <memory>
#include <string>

#include "platform/Timer.h"
#include "platform/VideoPlayer.h"
#include "preview/playVideoClipUI.h"
#include "ui/AppContext.h"
#include "ui/Screen.h"

namespace kadrel {

// Plays one rendered video (videoURL) full screen: the video fitted into the area above the
// controls overlay, letterboxed on black. Presses anywhere show the overlay, which fades out
// 4 s after the finger is lifted; holding rewind or forward moves the marker a tenth of a
// second per display frame and seeks there on the release.
class PlayerView : public Screen {
 public:
  PlayerView(AppContext& context, const ScreenData& data);
  ~PlayerView() override;

  static constexpr double kHideDelayMs = 4000;
  static constexpr double kFadeSeconds = 0.25;
  static constexpr double kSeekStepSeconds = 0.1;

  // m:ss below one hour, h:mm:ss from one hour on, every number at least two digits; a time
  // not yet known (negative, not a number) counts as 0.
  static std::string formatTime(double seconds);

  // viewActivateHandler: wires the buttons and loads the video.
  void activate() override;
  void layout(int width, int height) override;
  // Hides a shown overlay at once and stays; with the overlay hidden, stops the video and
  // lets the navigation leave.
  bool backKeyHandled() override;

  void mediaPlayerStateChangeHandler(PlayerState state);
  void currentTimeChangeHandler(double seconds);
  void playButtonHandler(const std::string& buttonName);
  void rewindMouseDownHandler();
  void forwardMouseDownHandler();
  void mouseDownHandler();

  VideoPlayer& player() { return *player_; }

  Part* backgroundClip = nullptr;
  Part* videoDisplay = nullptr;
  ::kadrel::playVideoClipUI* playVideoClipUI = nullptr;
  Part* playerMessage = nullptr;
  std::string formatedDuration;
  std::string formatedTime;
  double seekTime = 0;
  double seekDirection = 0;

 private:
  void build();
  void fitVideo();
  void showPlayButton(bool shown);
  void startHolding(double direction);
  void stepHold();
  void endHold();
  void startHideTimer();
  void fadeOverlay(double alpha);

  AppContext& context_;
  std::unique_ptr<VideoPlayer> player_;
  std::unique_ptr<Timer> hideTimer;
  TaskId holdTask_ = 0;
  ListenerId holdRelease_ = 0;
  ListenerId pressAnywhere_ = 0;
  ListenerId overlayRelease_ = 0;
  Lifetime lifetime_;
};

}  // namespace kadrel

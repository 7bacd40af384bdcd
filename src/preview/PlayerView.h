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
// second per display frame and seeks there on the release. On a desktop: Space plays and
// pauses, Left and Right seek 5 s, a press or drag on the marker's track seeks there, and the
// overlay's back button leaves.
class PlayerView : public Screen {
 public:
  PlayerView(AppContext& context, const ScreenData& data);
  ~PlayerView() override;

  static constexpr double kHideDelayMs = 4000;
  static constexpr double kFadeSeconds = 0.25;
  static constexpr double kSeekStepSeconds = 0.1;
  static constexpr double kKeySeekSeconds = 5;

  // m:ss below one hour, h:mm:ss from one hour on, every number at least two digits; a time
  // not yet known (negative, not a number) counts as 0.
  static std::string formatTime(double seconds);
  // The duration as players show it: to the nearest second, so 9.9996 s reads 00:10.
  static std::string formatDuration(double seconds);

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
  // Space, Left and Right with nothing focused.
  void keyDownHandler(const Event& key);
  // Stops the video and goes back to the screen below.
  void leave();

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
  // The pause button only while the video plays, the play button otherwise.
  void showButtonsOfState();
  void togglePlayback();
  void seekBy(double seconds);
  void startBarDrag(Point stagePoint);
  void dragBarTo(Point stagePoint);
  void endBarDrag();
  // Shows the overlay and fades it out again 4 s later, unless a finger rests on the screen.
  void revealOverlay();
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
  ListenerId keys_ = 0;
  ListenerId barMove_ = 0;
  ListenerId barRelease_ = 0;
  bool playingBeforeDrag_ = false;
  Lifetime lifetime_;
};

}  // namespace kadrel

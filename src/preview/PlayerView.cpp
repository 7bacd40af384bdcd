#include "preview/PlayerView.h"

#include <algorithm>
#include <cmath>

#include "ui/Theme.h"
#include "ui/Tween.h"
#include "ui/Widgets.h"

namespace kadrel {

namespace {

constexpr std::uint32_t kLetterbox = 0xFF000000;
constexpr double kOverlayHeight = playVideoClipUI::kHeight;

std::string twoDigits(long long number) {
  return (number < 10 ? "0" : "") + std::to_string(number);
}

}  // namespace

PlayerView::PlayerView(AppContext& context, const ScreenData& data)
    : Screen("PlayerView", data),
      context_(context),
      player_(context.makeVideoPlayer(context.loop)) {
  build();
}

PlayerView::~PlayerView() {
  context_.loop.cancel(holdTask_);
  for (ListenerId id :
       {holdRelease_, pressAnywhere_, overlayRelease_, keys_, barMove_, barRelease_}) {
    context_.stage.removeEventListener(id);
  }
}

std::string PlayerView::formatTime(double seconds) {
  const long long s = seconds > 0 ? static_cast<long long>(seconds) : 0;
  const long long m = s / 60;
  const long long h = m / 60;
  if (h == 0) return twoDigits(m) + ":" + twoDigits(s - 60 * m);
  return twoDigits(h) + ":" + twoDigits(m - 60 * h) + ":" + twoDigits(s - 60 * m);
}

std::string PlayerView::formatDuration(double seconds) {
  return formatTime(seconds > 0 ? std::round(seconds) : 0);
}

void PlayerView::build() {
  Part& root = this->root();
  const double width = context_.stage.width();
  backgroundClip = &root.add("backgroundClip", PartKind::Shape);
  backgroundClip->looks = {Look::filled(kLetterbox)};
  videoDisplay = &root.add("videoDisplay", PartKind::BitmapView);
  videoDisplay->touchable = false;
  playerMessage = &widgets::addLabel(root, "playerMessage", "", 16, 0, width - 32, 80,
                                     theme::kBodySize, theme::kText, TextAlign::Center);
  playerMessage->wrap = true;
  playVideoClipUI = static_cast<::kadrel::playVideoClipUI*>(
      &root.add(std::make_unique<::kadrel::playVideoClipUI>(width)));
}

void PlayerView::activate() {
  Part& panel = playVideoClipUI->getSource();
  for (const char* name : {"playButton", "pauseButton"}) {
    panel.get(name).addEventListener(events::CLICK,
                                     [this, name](Event&) { playButtonHandler(name); });
  }
  showPlayButton(true);
  panel.get("rewindButton").addEventListener(events::MOUSE_DOWN, [this](Event&) {
    rewindMouseDownHandler();
  });
  panel.get("forwardButton").addEventListener(events::MOUSE_DOWN, [this](Event&) {
    forwardMouseDownHandler();
  });
  panel.get("scrollerHitArea").addEventListener(events::MOUSE_DOWN, [this](Event& event) {
    startBarDrag({event.stageX, event.stageY});
  });
  Part& back = panel.get("backButton");
  widgets::pressedWhileHeld(back, context_.stage);
  back.addEventListener(events::CLICK, [this](Event&) { leave(); });
  pressAnywhere_ =
      context_.stage.addEventListener(events::MOUSE_DOWN, [this](Event&) { mouseDownHandler(); });
  keys_ = context_.stage.addEventListener(events::KEY_DOWN,
                                          [this](Event& event) { keyDownHandler(event); });
  player_->onStateChange = [this](PlayerState state) { mediaPlayerStateChangeHandler(state); };
  player_->onTimeChange = [this](double seconds) { currentTimeChangeHandler(seconds); };
  player_->onFrame = [this](const BitmapPtr& frame) {
    videoDisplay->bitmap = frame;
    fitVideo();
  };
  player_->load(data().videoURL);
}

void PlayerView::layout(int width, int height) {
  backgroundClip->setBounds(0, 0, width, height);
  playVideoClipUI->fitWidth(width);
  playVideoClipUI->y = height - kOverlayHeight;
  playVideoClipUI->placeBackButton(playVideoClipUI->y);
  playerMessage->width = width - 32;
  playerMessage->y = (height - kOverlayHeight) / 2 - playerMessage->height / 2;
  fitVideo();
}

// The whole frame in the area above the overlay, as large as it fits, centred.
void PlayerView::fitVideo() {
  const BitmapPtr& frame = videoDisplay->bitmap;
  if (!frame || frame->empty()) return;
  const double areaWidth = context_.stage.width();
  const double areaHeight = context_.stage.height() - kOverlayHeight;
  const double factor = std::min(areaWidth / frame->width(), areaHeight / frame->height());
  videoDisplay->width = frame->width() * factor;
  videoDisplay->height = frame->height() * factor;
  videoDisplay->x = (areaWidth - videoDisplay->width) / 2;
  videoDisplay->y = (areaHeight - videoDisplay->height) / 2;
}

void PlayerView::mediaPlayerStateChangeHandler(PlayerState state) {
  if (state == PlayerState::Ready) seekTime = 0;
  showButtonsOfState();
  playerMessage->text = state == PlayerState::Failed ? player_->message() : "";
  formatedDuration = formatDuration(player_->durationSeconds());
  playVideoClipUI->part("durationTime").text = formatedDuration;
}

void PlayerView::currentTimeChangeHandler(double seconds) {
  seekTime = seconds;
  playVideoClipUI->moveScroller(seconds, player_->durationSeconds());
  // At the end the time reads as the duration does.
  const double duration = player_->durationSeconds();
  formatedTime =
      duration > 0 && seconds >= duration ? formatDuration(duration) : formatTime(seconds);
  playVideoClipUI->part("currentTime").text = formatedTime;
}

void PlayerView::playButtonHandler(const std::string& buttonName) {
  if (buttonName == "playButton") {
    player_->play();
  } else if (buttonName == "pauseButton") {
    player_->pause();
    seekTime = player_->currentTimeSeconds();
  }
  showButtonsOfState();
}

void PlayerView::showPlayButton(bool shown) {
  playVideoClipUI->part("playButton").setShown(shown);
  playVideoClipUI->part("pauseButton").setShown(!shown);
}

// A video that is loading or could not be opened does not play when asked to: the button says
// what the player does, not what was asked of it.
void PlayerView::showButtonsOfState() {
  showPlayButton(player_->state() != PlayerState::Playing);
}

void PlayerView::rewindMouseDownHandler() {
  startHolding(-kSeekStepSeconds);
}

void PlayerView::forwardMouseDownHandler() {
  startHolding(kSeekStepSeconds);
}

void PlayerView::startHolding(double direction) {
  seekDirection = direction;
  player_->pause();
  showButtonsOfState();
  seekTime = player_->currentTimeSeconds();
  if (holdTask_) return;
  holdTask_ = context_.loop.onFrame(lifetime_.guard([this] { stepHold(); }));
  holdRelease_ = context_.stage.addEventListener(events::MOUSE_UP, [this](Event&) { endHold(); });
}

// The texts stay as they are while holding; only the marker moves.
void PlayerView::stepHold() {
  const double duration = player_->durationSeconds();
  if (seekDirection < 0 ? seekTime <= 0 : seekTime >= duration) return;
  seekTime += seekDirection;
  playVideoClipUI->moveScroller(seekTime, duration);
}

void PlayerView::endHold() {
  context_.loop.cancel(holdTask_);
  holdTask_ = 0;
  context_.stage.removeEventListener(holdRelease_);
  holdRelease_ = 0;
  player_->seek(seekTime);
  player_->play();
  showButtonsOfState();
}

void PlayerView::keyDownHandler(const Event& key) {
  if (key.keyCode == KEY_SPACE) {
    // Holding Space would toggle on every repeat.
    if (key.keyRepeat == KeyRepeat::Held) return;
    togglePlayback();
  } else if (key.keyCode == KEY_LEFT) {
    seekBy(-kKeySeekSeconds);
  } else if (key.keyCode == KEY_RIGHT) {
    seekBy(kKeySeekSeconds);
  } else {
    return;
  }
  revealOverlay();
}

void PlayerView::togglePlayback() {
  playButtonHandler(player_->state() == PlayerState::Playing ? "pauseButton" : "playButton");
}

// Playback goes on from the new time, or stays paused there.
void PlayerView::seekBy(double seconds) {
  const PlayerState state = player_->state();
  if (state != PlayerState::Ready && state != PlayerState::Playing &&
      state != PlayerState::Paused) {
    return;
  }
  const double duration = player_->durationSeconds();
  seekTime = std::clamp(player_->currentTimeSeconds() + seconds, 0.0, duration);
  playVideoClipUI->moveScroller(seekTime, duration);
  player_->seek(seekTime);
}

// The marker follows the pointer while the video waits; the release seeks there and plays on
// when the video was playing.
void PlayerView::startBarDrag(Point stagePoint) {
  if (barRelease_ || player_->durationSeconds() <= 0) return;
  playingBeforeDrag_ = player_->state() == PlayerState::Playing;
  player_->pause();
  showButtonsOfState();
  dragBarTo(stagePoint);
  barMove_ = context_.stage.addEventListener(events::MOUSE_MOVE, [this](Event& event) {
    dragBarTo({event.stageX, event.stageY});
  });
  barRelease_ = context_.stage.addEventListener(events::MOUSE_UP, [this](Event&) { endBarDrag(); });
}

void PlayerView::dragBarTo(Point stagePoint) {
  const double duration = player_->durationSeconds();
  seekTime = playVideoClipUI->timeAt(stagePoint, duration);
  playVideoClipUI->moveScroller(seekTime, duration);
  playVideoClipUI->part("currentTime").text = formatTime(seekTime);
}

void PlayerView::endBarDrag() {
  context_.stage.removeEventListener(barMove_);
  context_.stage.removeEventListener(barRelease_);
  barMove_ = 0;
  barRelease_ = 0;
  player_->seek(seekTime);
  if (playingBeforeDrag_) player_->play();
  showButtonsOfState();
}

void PlayerView::leave() {
  player_->clear();
  context_.nav.pop();
}

void PlayerView::mouseDownHandler() {
  fadeOverlay(1);
  if (hideTimer) hideTimer->stop();
  if (overlayRelease_) return;
  overlayRelease_ = context_.stage.addEventListener(events::MOUSE_UP, [this](Event&) {
    context_.stage.removeEventListener(overlayRelease_);
    overlayRelease_ = 0;
    startHideTimer();
  });
}

void PlayerView::revealOverlay() {
  fadeOverlay(1);
  if (hideTimer) hideTimer->stop();
  if (!overlayRelease_) startHideTimer();
}

void PlayerView::startHideTimer() {
  hideTimer = std::make_unique<Timer>(context_.loop, kHideDelayMs, 1);
  hideTimer->onComplete = [this] {
    if (context_.nav.activeScreen() == this) fadeOverlay(0);
  };
  hideTimer->start();
}

void PlayerView::fadeOverlay(double alpha) {
  Tween::to(context_.loop, *playVideoClipUI, TweenProperty::Alpha, alpha, kFadeSeconds,
            Easing::SineInOut);
}

bool PlayerView::backKeyHandled() {
  if (playVideoClipUI->alpha == 0) {
    player_->clear();
    return false;
  }
  if (auto fading = playVideoClipUI->tweens[static_cast<int>(TweenProperty::Alpha)].lock()) {
    fading->stop();
  }
  playVideoClipUI->alpha = 0;
  return true;
}

}  // namespace kadrel

#pragma once

#include <memory>
#include <string>

#include "platform/Timer.h"
#include "ui/Stage.h"

namespace kadrel {

// The toast: a message in a small rounded panel 50 pixels above the bottom of the display. It
// fades in over 0.25 s, stays for delay ms, fades out over 0.25 s and takes itself off the
// stage. A message too long for one line wraps within the display's width, so it shows whole.
// It ignores input and cannot be cancelled; the caller keeps no reference: the stage holds the
// toast while it is up. A message that is already up is not raised twice: the toast on show
// stays for the new delay instead. On a stage turned for a phone held sideways, the toast is
// turned with it, so it reads the way the screen does.
class thrownMessage {
 public:
  static void raise(const std::string& message, double delayMs, Stage& stage);
  ~thrownMessage();

  static constexpr double kFadeSeconds = 0.25;
  // Width and height of the ellipse that rounds each corner.
  static constexpr double kCornerSize = 5;
  // Room kept between the panel and the display's sides.
  static constexpr double kSideMargin = 10;

 private:
  thrownMessage(const std::string& message, double delayMs, Stage& stage);
  static thrownMessage* onShow(const std::string& message, const Stage& stage);
  void build();
  void layOut();
  void position();
  void fadeIn();
  void stay(double delayMs);
  void fadeOut();
  void remove();

  Stage& stage_;
  std::string message_;
  double delayMs_;
  bool fadingOut_ = false;
  Part* container_ = nullptr;
  Part* panel_ = nullptr;
  std::unique_ptr<Timer> timer_;
  ListenerId resizeListener_ = 0;
  ListenerId facingListener_ = 0;
};

}  // namespace kadrel

#pragma once

#include <memory>
#include <string>

#include "platform/Timer.h"
#include "ui/Stage.h"

namespace kadrel {

// The toast: one line in a small rounded panel 50 pixels above the bottom of the display. It
// fades in over 0.25 s, stays for delay ms, fades out over 0.25 s and takes itself off the
// stage. It ignores input and cannot be cancelled; the caller keeps no reference: the stage
// holds the toast while it is up.
class thrownMessage {
 public:
  static void raise(const std::string& message, double delayMs, Stage& stage);
  ~thrownMessage();

  static constexpr double kFadeSeconds = 0.25;
  // Width and height of the ellipse that rounds each corner.
  static constexpr double kCornerSize = 5;

 private:
  thrownMessage(const std::string& message, double delayMs, Stage& stage);
  void build();
  void position();
  void fadeIn();
  void fadeOut();
  void remove();

  Stage& stage_;
  std::string message_;
  double delayMs_;
  Part* container_ = nullptr;
  Part* panel_ = nullptr;
  std::unique_ptr<Timer> timer_;
  ListenerId resizeListener_ = 0;
};

}  // namespace kadrel

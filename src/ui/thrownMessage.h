#pragma once

#include <cstddef>
#include <deque>
#include <memory>
#include <optional>
#include <string>

#include "platform/Timer.h"
#include "ui/Stage.h"

namespace kadrel {

// The toast: a message in a small rounded panel 50 pixels above the bottom of the display. It
// fades in over 0.25 s, stays for delay ms, fades out over 0.25 s and takes itself off the
// stage. A message too long for one line wraps within the display's width, so it shows whole.
// It ignores input; the caller keeps no reference: the stage holds the toast while it is up. On
// a stage turned for a phone held sideways, the toast is turned with it, so it reads the way the
// screen does.
//
// One toast shows at a time. Another message waits its turn rather than replacing the one on
// show: most toasts say what failed, and one replaced within a moment of another would be gone
// before it was read. The wait is short: while a message waits, the toast on show stays fully up
// for at most kHurriedStayMs, and at most kMostWaiting messages wait (a further one drops the
// oldest waiting). A message that is already up or waiting is not raised twice: the toast on show
// stays for the new delay instead (while nothing waits), a waiting one takes the new delay.
class thrownMessage {
 public:
  static void raise(const std::string& message, double delayMs, Stage& stage);
  // Shows the message in place of the one on show, at once, for its whole delay: for a message
  // whose time runs from now, such as a prompt that waits for a key. Messages waiting keep
  // waiting, behind it.
  static void raiseAtOnce(const std::string& message, double delayMs, Stage& stage);
  ~thrownMessage();

  static constexpr double kFadeSeconds = 0.25;
  // Width and height of the ellipse that rounds each corner.
  static constexpr double kCornerSize = 5;
  // Room kept between the panel and the display's sides.
  static constexpr double kSideMargin = 10;
  // Long enough to read a line of a toast that others wait behind.
  static constexpr double kHurriedStayMs = 1500;
  static constexpr std::size_t kMostWaiting = 3;

 private:
  struct Waiting {
    std::string message;
    double delayMs;
  };

  thrownMessage(const std::string& message, double delayMs, Stage& stage);
  static void show(const std::string& message, double delayMs, Stage& stage,
                   std::deque<Waiting> waiting);
  static thrownMessage* onShow(const Stage& stage);
  void offer(const std::string& message, double delayMs);
  void replaceWith(const std::string& message, double delayMs);
  void build();
  void layOut();
  void position();
  void fadeIn();
  void stay(double delayMs);
  // Keeps the panel fully up until the loop's time until, or shorter while a message waits.
  void holdUntil(double until);
  void fadeOut();
  void remove();

  Stage& stage_;
  std::string message_;
  double delayMs_;
  bool fadingOut_ = false;
  // Raised at once: stays its whole delay even while others wait.
  bool unhurried_ = false;
  // When the panel was last fully up; nothing while it fades.
  std::optional<double> upSince_;
  double upUntil_ = 0;
  std::deque<Waiting> waiting_;
  Part* container_ = nullptr;
  Part* panel_ = nullptr;
  std::unique_ptr<Timer> timer_;
  ListenerId resizeListener_ = 0;
  ListenerId facingListener_ = 0;
};

}  // namespace kadrel

#pragma once

#include <functional>
#include <memory>

#include "platform/EventLoop.h"
#include "platform/WeakRef.h"
#include "ui/Part.h"

namespace kadrel {

enum class TweenProperty { Alpha = 0, X = 1, Y = 2 };
enum class Easing { Linear, SineInOut };

// Animates one property of a part to a value over a time, on display frames. A new tween on
// the same property of the same part replaces the running one. A tween whose part is destroyed
// stops by itself; onComplete runs once, after the part holds the final value. The loop's
// display-frame subscription keeps a running tween alive.
class Tween : public std::enable_shared_from_this<Tween> {
 public:
  static std::shared_ptr<Tween> to(EventLoop& loop, Part& part, TweenProperty property,
                                   double target, double seconds, Easing easing = Easing::Linear,
                                   std::function<void()> onComplete = {});

  void stop();
  bool running() const { return frameTask_ != 0; }

  // The eased fraction of the way at a fraction of the time, both 0 to 1.
  static double ease(Easing easing, double timeFraction);

 private:
  Tween(EventLoop& loop, Part& part, TweenProperty property, double target, double seconds,
        Easing easing, std::function<void()> onComplete);
  void step();
  void apply(double value);

  EventLoop& loop_;
  WeakRef<Part> part_;
  TweenProperty property_;
  double from_;
  double target_;
  double durationMs_;
  Easing easing_;
  double startedAt_;
  std::function<void()> onComplete_;
  // The loop's frame subscription owns the tween until it stops.
  TaskId frameTask_ = 0;
};

}  // namespace kadrel

#include "ui/Tween.h"

#include <algorithm>
#include <cmath>

namespace kadrel {

namespace {

double& propertyOf(Part& part, TweenProperty property) {
  switch (property) {
    case TweenProperty::Alpha:
      return part.alpha;
    case TweenProperty::X:
      return part.x;
    case TweenProperty::Y:
      break;
  }
  return part.y;
}

}  // namespace

double Tween::ease(Easing easing, double t) {
  t = std::clamp(t, 0.0, 1.0);
  // Starts and ends slowly: t = 0.25 gives about 0.146, and t = 0.5 gives 0.5.
  if (easing == Easing::SineInOut) return -(std::cos(M_PI * t) - 1) / 2;
  return t;
}

std::shared_ptr<Tween> Tween::to(EventLoop& loop, Part& part, TweenProperty property, double target,
                                 double seconds, Easing easing, std::function<void()> onComplete) {
  auto& slot = part.tweens[static_cast<int>(property)];
  // Stopped before the new tween reads its starting value, so the motion continues from where the
  // part is now.
  if (auto running = slot.lock()) running->stop();
  std::shared_ptr<Tween> tween(
      new Tween(loop, part, property, target, seconds, easing, std::move(onComplete)));
  slot = tween;
  tween->frameTask_ = loop.onFrame([tween] { tween->step(); });
  return tween;
}

Tween::Tween(EventLoop& loop, Part& part, TweenProperty property, double target, double seconds,
             Easing easing, std::function<void()> onComplete)
    : loop_(loop),
      part_(weakRef(part)),
      property_(property),
      from_(propertyOf(part, property)),
      target_(target),
      durationMs_(std::max(0.0, seconds * 1000)),
      easing_(easing),
      startedAt_(loop.now()),
      onComplete_(std::move(onComplete)) {}

void Tween::stop() {
  if (frameTask_) loop_.cancel(frameTask_);
  frameTask_ = 0;
}

void Tween::apply(double value) {
  if (Part* part = part_.get()) propertyOf(*part, property_) = value;
}

void Tween::step() {
  if (!part_) {
    stop();
    return;
  }
  const double fraction = durationMs_ > 0 ? (loop_.now() - startedAt_) / durationMs_ : 1;
  if (fraction < 1) {
    apply(from_ + (target_ - from_) * ease(easing_, fraction));
    return;
  }
  apply(target_);
  auto keep = shared_from_this();
  auto done = std::move(onComplete_);
  stop();
  if (done) done();
}

}  // namespace kadrel

#pragma once

#include "platform/Camera.h"
#include "platform/EventLoop.h"

namespace kadrel {

// A synthetic camera for machines without one (--camera test): colour bars under a sweeping
// sun and a running clock, so a time-lapse of it visibly changes from frame to frame.
class TestPatternCamera : public Camera {
 public:
  explicit TestPatternCamera(EventLoop& loop) : loop_(loop) {}

  bool isSupported() const override { return true; }
  Status open(int width, int height, double framesPerSecond) override;
  int pictureWidth() const override { return opened_ ? modeWidth_ : 0; }
  BitmapPtr grab(int width, int height) override;

 private:
  EventLoop& loop_;
  bool opened_ = false;
  int modeWidth_ = 720;
};

}  // namespace kadrel

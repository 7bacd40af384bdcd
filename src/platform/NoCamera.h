#pragma once

#include "platform/Camera.h"

namespace kadrel {

// The camera of a machine that has none (--camera none, or auto finding no device): the app
// still runs, and says so when a capture is asked for.
class NoCamera : public Camera {
 public:
  bool isSupported() const override { return false; }
  Status open(int, int, double) override { return Status::failure("This device has no camera"); }
  int pictureWidth() const override { return 0; }
  BitmapPtr grab(int, int) override { return nullptr; }
};

}  // namespace kadrel

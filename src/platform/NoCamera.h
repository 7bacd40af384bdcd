#pragma once

#include "platform/Camera.h"

namespace kadrel {

// The camera of a device that has none (--camera none): start-up tells the user and ends.
class NoCamera : public Camera {
 public:
  bool isSupported() const override { return false; }
  Status open(int, int, double) override { return Status::failure("This device has no camera"); }
  int pictureWidth() const override { return 0; }
  BitmapPtr grab(int, int) override { return nullptr; }
};

}  // namespace kadrel

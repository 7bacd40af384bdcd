#pragma once

#include <functional>
#include <string>

#include "format/Bitmap.h"
#include "format/Status.h"

namespace kadrel {

// The device's default camera. Loop thread only; implementations that read the device on a
// worker thread hand each picture to the loop before grab() can see it.
class Camera {
 public:
  virtual ~Camera() = default;

  // Whether the device has a camera at all.
  virtual bool isSupported() const = 0;
  // Opens the camera asking for a capture mode; the nearest mode the device has is taken.
  // A camera that is busy or cannot be opened gives a failure that says so. A device that is
  // opened on a worker gives success at once and reports a refusal later through onFailure.
  virtual Status open(int width, int height, double framesPerSecond) = 0;
  // Bandwidth limit in bytes per second (0: none) and picture quality (1 to 100).
  virtual void setQuality(int bandwidth, int quality) {}
  // Width of the latest picture the camera delivered; 0 until it delivered one.
  virtual int pictureWidth() const = 0;
  // The latest picture scaled to width x height, opaque; null until one was delivered. While the
  // picture stays the same, a camera may give the same bitmap again.
  virtual BitmapPtr grab(int width, int height) = 0;
  // The camera lost its picture (a network camera that dropped or stalled) and is being opened
  // again; grab() still gives the last picture it had.
  virtual bool reconnecting() const { return false; }
  // The loop's clock when the latest picture arrived.
  virtual double pictureTimeMs() const { return 0; }

  // Called on the loop with the reason for the user when an open() that gave success fails
  // after all.
  std::function<void(const std::string& reason)> onFailure;
  // Called on the loop with a message for the user when the camera refused what it was sent
  // (a picture too large to take); the camera goes on, opened again if it has to be.
  std::function<void(const std::string& warning)> onWarning;
};

// A surface of a fixed size attached to a camera: draws the latest picture scaled to its size.
class VideoSurface {
 public:
  VideoSurface(Camera& camera, int width, int height)
      : camera_(camera), width_(width), height_(height) {}

  int width() const { return width_; }
  int height() const { return height_; }
  // 0 until the camera has delivered a picture.
  int decodedVideoWidth() const { return camera_.pictureWidth(); }
  BitmapPtr draw() const { return camera_.grab(width_, height_); }

 private:
  Camera& camera_;
  int width_;
  int height_;
};

}  // namespace kadrel

#pragma once

#include <optional>

#include "platform/Camera.h"

namespace kadrel {

// A camera that delivers nothing until a test hands it a picture.
class FakeCamera : public Camera {
 public:
  bool isSupported() const override { return supported; }
  Status open(int width, int height, double framesPerSecond) override {
    ++openCalls;
    requestedWidth = width;
    requestedHeight = height;
    return openError.empty() ? Status() : Status::failure(openError);
  }
  void setQuality(int bandwidth, int quality) override {
    this->bandwidth = bandwidth;
    this->quality = quality;
  }
  int pictureWidth() const override { return picture ? picture->width() : 0; }
  BitmapPtr grab(int width, int height) override {
    if (!picture) return nullptr;
    ++grabs;
    return std::make_shared<const Bitmap>(picture->scaled(width, height));
  }

  bool reconnecting() const override { return away; }
  double pictureTimeMs() const override { return pictureTime; }
  void setLiveView(bool shown) override { liveView = shown; }

  // The next grabs see this picture.
  void deliver(Bitmap next) { picture = std::move(next); }

  bool supported = true;
  std::string openError;
  std::optional<Bitmap> picture;
  int openCalls = 0;
  int requestedWidth = 0;
  int requestedHeight = 0;
  int bandwidth = -1;
  int quality = -1;
  int grabs = 0;
  // A view says it draws the picture on every display frame.
  bool liveView = false;
  // A camera that lost its picture at pictureTime and is being opened again.
  bool away = false;
  double pictureTime = 0;
};

}  // namespace kadrel

#pragma once

#include <atomic>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <utility>

#include "platform/Camera.h"
#include "platform/EventLoop.h"

struct AVCodecContext;
struct AVFormatContext;
struct SwsContext;

namespace kadrel {

// A Video4Linux2 device read through libavdevice. A reader thread opens the device, then decodes
// its pictures and posts each one to the loop; grab() scales the latest of them to the asked size
// with libswscale. Every method runs on the loop thread.
class V4l2Camera : public Camera {
 public:
  V4l2Camera(EventLoop& loop, std::filesystem::path device);
  ~V4l2Camera() override;
  V4l2Camera(const V4l2Camera&) = delete;
  V4l2Camera& operator=(const V4l2Camera&) = delete;

  // The device node exists.
  bool isSupported() const override;
  // Starts the reader, which opens the device; a refusal arrives later through onFailure. A
  // second call starts nothing and gives the refusal, if any.
  Status open(int width, int height, double framesPerSecond) override;
  int pictureWidth() const override { return latest_ ? latest_->width() : 0; }
  std::optional<Bitmap> grab(int width, int height) override;

 private:
  struct Request {
    int width;
    int height;
    double framesPerSecond;
  };

  void read(Request request, BackgroundWork opening);
  void readPictures(AVFormatContext* format, AVCodecContext* decoder);
  void deliver(std::shared_ptr<Bitmap> picture);
  // Ends the opening on the loop; a non-empty reason is the device's refusal.
  void settle(BackgroundWork opening, std::string refusal = {});
  SwsContext* scalerTo(int width, int height);

  EventLoop& loop_;
  std::filesystem::path device_;
  std::thread reader_;
  std::atomic<bool> stopping_{false};

  // Loop thread only.
  Status refusal_;
  std::shared_ptr<const Bitmap> latest_;
  std::map<std::pair<int, int>, SwsContext*> scalers_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace kadrel

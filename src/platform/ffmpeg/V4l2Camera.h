#pragma once

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

#include "platform/Camera.h"
#include "platform/EventLoop.h"

struct AVCodecContext;
struct AVFormatContext;
struct SwsContext;

namespace kadrel {

// A Video4Linux2 device read through libavdevice. A reader thread decodes the device's pictures
// and posts each one to the loop; grab() scales the latest of them to the asked size with
// libswscale. Every method runs on the loop thread.
class V4l2Camera : public Camera {
 public:
  V4l2Camera(EventLoop& loop, std::filesystem::path device);
  ~V4l2Camera() override;
  V4l2Camera(const V4l2Camera&) = delete;
  V4l2Camera& operator=(const V4l2Camera&) = delete;

  // How long open() waits for the device before it gives up and says so.
  static constexpr int kOpenTimeoutMs = 3000;

  // The device node exists.
  bool isSupported() const override;
  // Starts the reader and waits (at most kOpenTimeoutMs) until the device is open or refused.
  // A second call starts nothing and gives the first call's result again.
  Status open(int width, int height, double framesPerSecond) override;
  int pictureWidth() const override { return latest_ ? latest_->width() : 0; }
  std::optional<Bitmap> grab(int width, int height) override;

 private:
  enum class OpenState { Waiting, Open, Failed };
  struct Request {
    int width;
    int height;
    double framesPerSecond;
  };

  void read(Request request);
  void readPictures(AVFormatContext* format, AVCodecContext* decoder);
  void deliver(std::shared_ptr<Bitmap> picture);
  void settle(OpenState state, std::string error = {});
  Status openResult();
  SwsContext* scalerTo(int width, int height);

  EventLoop& loop_;
  std::filesystem::path device_;
  std::thread reader_;
  std::atomic<bool> stopping_{false};

  std::mutex openMutex_;
  std::condition_variable openSettled_;
  OpenState openState_ = OpenState::Waiting;
  std::string openError_;

  // Loop thread only.
  std::shared_ptr<const Bitmap> latest_;
  std::map<std::pair<int, int>, SwsContext*> scalers_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace kadrel

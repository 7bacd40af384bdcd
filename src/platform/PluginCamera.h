#pragma once

#include <memory>
#include <thread>
#include <vector>

#include "platform/Camera.h"
#include "platform/CameraName.h"
#include "platform/CameraPlugin.h"
#include "platform/EventLoop.h"
#include "platform/Lifetime.h"

namespace kadrel {

// A camera read by the camera plugin (a device, a network camera, a file or a filter graph). The
// plugin is loaded at the first open(), on a thread of its own (loading FFmpeg takes tens of
// milliseconds), so a program that never opens the camera never loads it; until the camera
// delivers, it has no picture. Loop thread only.
class PluginCamera : public Camera {
 public:
  // name: of a kind read through FFmpeg (CameraName::Kind::Device to Filter).
  PluginCamera(EventLoop& loop, CameraName name,
               std::vector<std::filesystem::path> pluginFolders = PluginLibrary::searchFolders());
  ~PluginCamera() override;
  PluginCamera(const PluginCamera&) = delete;
  PluginCamera& operator=(const PluginCamera&) = delete;

  // The device node or the file exists; addresses and graphs count as there.
  bool isSupported() const override;
  // A missing node or file fails at once. Otherwise starts loading the plugin, which then opens the
  // device; a plugin that cannot be loaded or a device that refuses is reported through
  // onFailure, and every later open() gives that failure.
  Status open(int width, int height, double framesPerSecond) override;
  void setQuality(int bandwidth, int quality) override;
  int pictureWidth() const override { return device_ ? device_->pictureWidth() : 0; }
  BitmapPtr grab(int width, int height) override;
  bool reconnecting() const override { return device_ && device_->reconnecting(); }
  double pictureTimeMs() const override { return device_ ? device_->pictureTimeMs() : 0; }
  void setLiveView(bool shown) override;

 private:
  struct Request {
    int width;
    int height;
    double framesPerSecond;
  };

  void plugged(const Result<CameraPlugin>& plugin, Request request);
  void fail(Status failure);

  EventLoop& loop_;
  CameraName name_;
  std::vector<std::filesystem::path> pluginFolders_;
  std::thread loader_;

  // Loop thread only.
  Status failure_;
  int bandwidth_ = 0;
  int quality_ = 100;
  bool liveView_ = false;
  std::unique_ptr<Camera> device_;
  Lifetime lifetime_;
};

}  // namespace kadrel

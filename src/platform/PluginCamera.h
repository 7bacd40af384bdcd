#pragma once

#include <filesystem>
#include <memory>
#include <thread>
#include <vector>

#include "platform/Camera.h"
#include "platform/CameraPlugin.h"
#include "platform/EventLoop.h"

namespace kadrel {

// A video device read by the camera plugin. The plugin is loaded at the first open(), on a
// thread of its own (loading FFmpeg takes tens of milliseconds), so a program that never opens
// the device never loads it; until the device delivers, the camera has no picture. Loop thread
// only.
class PluginCamera : public Camera {
 public:
  PluginCamera(EventLoop& loop, std::filesystem::path device,
               std::vector<std::filesystem::path> pluginFolders = CameraPlugin::searchFolders());
  ~PluginCamera() override;
  PluginCamera(const PluginCamera&) = delete;
  PluginCamera& operator=(const PluginCamera&) = delete;

  // The device node exists.
  bool isSupported() const override;
  // A missing node fails at once. Otherwise starts loading the plugin, which then opens the
  // device; a plugin that cannot be loaded or a device that refuses is reported through
  // onFailure, and every later open() gives that failure.
  Status open(int width, int height, double framesPerSecond) override;
  void setQuality(int bandwidth, int quality) override;
  int pictureWidth() const override { return device_ ? device_->pictureWidth() : 0; }
  std::optional<Bitmap> grab(int width, int height) override;

 private:
  struct Request {
    int width;
    int height;
    double framesPerSecond;
  };

  void plugged(const Result<CameraPlugin>& plugin, Request request);
  void fail(Status failure);

  EventLoop& loop_;
  std::filesystem::path path_;
  std::vector<std::filesystem::path> pluginFolders_;
  std::thread loader_;

  // Loop thread only.
  Status failure_;
  int bandwidth_ = 0;
  int quality_ = 100;
  std::unique_ptr<Camera> device_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace kadrel

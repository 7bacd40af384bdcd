#pragma once

#include <filesystem>
#include <memory>
#include <vector>

#include "platform/Camera.h"
#include "platform/CameraPlugin.h"
#include "platform/EventLoop.h"

namespace kadrel {

// A video device read by the camera plugin. The plugin is loaded at the first open(), so a
// program that never opens the device never loads it; until then the camera has no picture.
// Loop thread only.
class PluginCamera : public Camera {
 public:
  PluginCamera(EventLoop& loop, std::filesystem::path device,
               std::vector<std::filesystem::path> pluginFolders = CameraPlugin::searchFolders());

  // The device node exists.
  bool isSupported() const override;
  // Loads the plugin and opens the device through it. A missing node fails without loading it;
  // a plugin that cannot be loaded is a failure that says why, and so is every later open().
  Status open(int width, int height, double framesPerSecond) override;
  void setQuality(int bandwidth, int quality) override;
  int pictureWidth() const override { return device_ ? device_->pictureWidth() : 0; }
  std::optional<Bitmap> grab(int width, int height) override;

 private:
  EventLoop& loop_;
  std::filesystem::path path_;
  std::vector<std::filesystem::path> pluginFolders_;
  Status loadFailure_;
  int bandwidth_ = 0;
  int quality_ = 100;
  std::unique_ptr<Camera> device_;
};

}  // namespace kadrel

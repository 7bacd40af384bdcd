#include "platform/PluginCamera.h"

namespace kadrel {

PluginCamera::PluginCamera(EventLoop& loop, std::filesystem::path device,
                           std::vector<std::filesystem::path> pluginFolders)
    : loop_(loop), path_(std::move(device)), pluginFolders_(std::move(pluginFolders)) {}

bool PluginCamera::isSupported() const {
  std::error_code error;
  return std::filesystem::exists(path_, error);
}

Status PluginCamera::open(int width, int height, double framesPerSecond) {
  if (!loadFailure_.ok()) return loadFailure_;
  if (!isSupported()) return Status::failure("There is no camera at " + path_.string());
  if (!device_) {
    const Result<CameraPlugin> plugin = CameraPlugin::load(pluginFolders_);
    if (!plugin) {
      loadFailure_ = plugin.status();
      return loadFailure_;
    }
    device_ = plugin->makeCamera(loop_, path_);
    device_->setQuality(bandwidth_, quality_);
    device_->onFailure = [this](const std::string& reason) {
      if (onFailure) onFailure(reason);
    };
  }
  return device_->open(width, height, framesPerSecond);
}

void PluginCamera::setQuality(int bandwidth, int quality) {
  bandwidth_ = bandwidth;
  quality_ = quality;
  if (device_) device_->setQuality(bandwidth, quality);
}

std::optional<Bitmap> PluginCamera::grab(int width, int height) {
  if (!device_) return std::nullopt;
  return device_->grab(width, height);
}

}  // namespace kadrel

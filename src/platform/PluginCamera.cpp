#include "platform/PluginCamera.h"

namespace kadrel {

PluginCamera::PluginCamera(EventLoop& loop, std::filesystem::path device,
                           std::vector<std::filesystem::path> pluginFolders)
    : loop_(loop), path_(std::move(device)), pluginFolders_(std::move(pluginFolders)) {}

PluginCamera::~PluginCamera() {
  *alive_ = false;
  if (loader_.joinable()) loader_.join();
}

bool PluginCamera::isSupported() const {
  std::error_code error;
  return std::filesystem::exists(path_, error);
}

Status PluginCamera::open(int width, int height, double framesPerSecond) {
  if (!failure_.ok()) return failure_;
  if (!isSupported()) return Status::failure("There is no camera at " + path_.string());
  if (loader_.joinable()) return {};
  std::weak_ptr<bool> alive = alive_;
  loader_ = std::thread([this, alive, folders = pluginFolders_,
                         request = Request{width, height, framesPerSecond},
                         loading = BackgroundWork(loop_)]() mutable {
    loading.finish([this, alive, plugin = CameraPlugin::load(folders), request] {
      if (!alive.expired() && *alive.lock()) plugged(plugin, request);
    });
  });
  return {};
}

void PluginCamera::plugged(const Result<CameraPlugin>& plugin, Request request) {
  if (!plugin) return fail(plugin.status());
  device_ = plugin->makeCamera(loop_, path_);
  device_->setQuality(bandwidth_, quality_);
  device_->onFailure = [this](const std::string& reason) { fail(Status::failure(reason)); };
  if (Status opened = device_->open(request.width, request.height, request.framesPerSecond);
      !opened.ok()) {
    fail(std::move(opened));
  }
}

void PluginCamera::fail(Status failure) {
  failure_ = std::move(failure);
  if (onFailure) onFailure(failure_.error());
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

#include "platform/PluginCamera.h"

namespace kadrel {

PluginCamera::PluginCamera(EventLoop& loop, CameraName name,
                           std::vector<std::filesystem::path> pluginFolders)
    : loop_(loop), name_(std::move(name)), pluginFolders_(std::move(pluginFolders)) {}

PluginCamera::~PluginCamera() {
  if (loader_.joinable()) loader_.join();
}

bool PluginCamera::isSupported() const {
  return name_.present();
}

Status PluginCamera::open(int width, int height, double framesPerSecond) {
  if (!failure_.ok()) return failure_;
  if (Status present = name_.presence(); !present) return present;
  if (loader_.joinable()) return {};
  loader_ = std::thread([folders = pluginFolders_, loading = BackgroundWork(loop_),
                         plugged = lifetime_.guard(
                             [this, request = Request{width, height, framesPerSecond}](
                                 const Result<CameraPlugin>& plugin) {
                               this->plugged(plugin, request);
                             })]() mutable {
    loading.finish([plugged, plugin = CameraPlugin::load(folders)]() mutable { plugged(plugin); });
  });
  return {};
}

void PluginCamera::plugged(const Result<CameraPlugin>& plugin, Request request) {
  if (!plugin) return fail(plugin.status());
  device_ = plugin->makeCamera(loop_, name_);
  device_->setQuality(bandwidth_, quality_);
  device_->setLiveView(liveView_);
  device_->onFailure = [this](const std::string& reason) { fail(Status::failure(reason)); };
  device_->onWarning = [this](const std::string& warning) {
    if (onWarning) onWarning(warning);
  };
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

void PluginCamera::setLiveView(bool shown) {
  liveView_ = shown;
  if (device_) device_->setLiveView(shown);
}

BitmapPtr PluginCamera::grab(int width, int height) {
  if (!device_) return nullptr;
  return device_->grab(width, height);
}

}  // namespace kadrel

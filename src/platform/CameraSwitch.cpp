#include "platform/CameraSwitch.h"

#include "platform/NoCamera.h"

namespace kadrel {

CameraSwitch::CameraSwitch(EventLoop& loop, Maker make, DeviceFinder findDevices)
    : loop_(loop),
      make_(std::move(make)),
      findDevices_(std::move(findDevices)),
      current_(std::make_unique<NoCamera>()) {}

CameraSwitch::~CameraSwitch() {
  // The search still queued finishes first; its answer finds the switch gone.
  lifetime_.end();
  worker_.reset();
}

void CameraSwitch::use(const CameraName& name) {
  if (fixed_ || name == chosen_) return;
  chosen_ = name;
  const int choice = ++choices_;
  if (name.kind != CameraName::Kind::Auto) return replace(make_(name));
  replace(std::make_unique<NoCamera>());
  findDevices([this, choice](std::vector<CameraDevice> devices) {
    if (choice != choices_) return;
    replace(devices.empty() ? std::make_unique<NoCamera>()
                            : make_(CameraName{CameraName::Kind::Device, devices.front().node}));
  });
}

void CameraSwitch::fix(const CameraName& name) {
  use(name);
  fixed_ = true;
}

void CameraSwitch::findDevices(std::function<void(std::vector<CameraDevice> devices)> found) {
  if (!worker_) worker_ = std::make_unique<Worker>();
  auto work = std::make_shared<BackgroundWork>(loop_);
  worker_->run([work, find = findDevices_, found = lifetime_.guard(std::move(found))]() mutable {
    work->finish([found, devices = find()]() mutable { found(std::move(devices)); });
  });
}

Status CameraSwitch::open(int width, int height, double framesPerSecond) {
  mode_ = Mode{width, height, framesPerSecond};
  // No camera is nothing to open: what the user is told comes when a capture is asked for.
  if (!current_->isSupported()) return {};
  return current_->open(width, height, framesPerSecond);
}

void CameraSwitch::setQuality(int bandwidth, int quality) {
  bandwidth_ = bandwidth;
  quality_ = quality;
  current_->setQuality(bandwidth, quality);
}

void CameraSwitch::setLiveView(bool shown) {
  liveView_ = shown;
  current_->setLiveView(shown);
}

void CameraSwitch::replace(std::unique_ptr<Camera> next) {
  current_ = std::move(next);
  current_->onFailure = [this](const std::string& reason) {
    if (onFailure) onFailure(reason);
  };
  current_->onWarning = [this](const std::string& warning) {
    if (onWarning) onWarning(warning);
  };
  current_->setQuality(bandwidth_, quality_);
  current_->setLiveView(liveView_);
  if (!mode_) return;
  if (Status opened = open(mode_->width, mode_->height, mode_->framesPerSecond);
      !opened && onFailure) {
    onFailure(opened.error());
  }
}

}  // namespace kadrel

#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "platform/Camera.h"
#include "platform/CameraDevices.h"
#include "platform/CameraName.h"
#include "platform/EventLoop.h"
#include "platform/Lifetime.h"
#include "platform/Worker.h"

namespace kadrel {

// The camera the user chose, standing in for it towards everything that uses "the camera": a
// new choice replaces the camera in use by one of the new name, opened as the old one was, so
// the screens and the capture engine never see the change. "auto" is the first device that the
// device finder lists (none: no camera); the finder runs on a worker. A camera named on the
// command line fixes the choice for the run. Loop thread only.
class CameraSwitch : public Camera {
 public:
  using Maker = std::function<std::unique_ptr<Camera>(const CameraName& name)>;
  using DeviceFinder = std::function<std::vector<CameraDevice>()>;

  // make: a camera for any name but "auto"; findDevices: called on a worker.
  CameraSwitch(EventLoop& loop, Maker make, DeviceFinder findDevices);
  ~CameraSwitch() override;
  CameraSwitch(const CameraSwitch&) = delete;
  CameraSwitch& operator=(const CameraSwitch&) = delete;

  // Uses the camera of name from now on. Nothing changes while name is the one in use, or once
  // the choice is fixed.
  void use(const CameraName& name);
  // Uses name for the whole run: later use() changes nothing.
  void fix(const CameraName& name);
  bool fixed() const { return fixed_; }
  // The name in use ("auto" while auto is in use, whatever device it found).
  const CameraName& chosen() const { return chosen_; }
  // Lists the devices on the worker; found runs on the loop, unless the switch is gone.
  void findDevices(std::function<void(std::vector<CameraDevice> devices)> found);

  bool isSupported() const override { return current_->isSupported(); }
  Status open(int width, int height, double framesPerSecond) override;
  void setQuality(int bandwidth, int quality) override;
  int pictureWidth() const override { return current_->pictureWidth(); }
  BitmapPtr grab(int width, int height) override { return current_->grab(width, height); }
  bool reconnecting() const override { return current_->reconnecting(); }
  double pictureTimeMs() const override { return current_->pictureTimeMs(); }
  void setLiveView(bool shown) override;

 private:
  struct Mode {
    int width;
    int height;
    double framesPerSecond;
  };

  void replace(std::unique_ptr<Camera> next);

  EventLoop& loop_;
  Maker make_;
  DeviceFinder findDevices_;
  CameraName chosen_{CameraName::Kind::None, {}};
  bool fixed_ = false;
  // Counts the choices made: a device search for an earlier "auto" is dropped.
  int choices_ = 0;
  std::unique_ptr<Camera> current_;
  std::optional<Mode> mode_;
  int bandwidth_ = 0;
  int quality_ = 100;
  bool liveView_ = false;
  std::unique_ptr<Worker> worker_;
  Lifetime lifetime_;
};

}  // namespace kadrel

#pragma once

#include <optional>
#include <string>

#include "platform/Device.h"

namespace kadrel {

// Records what the core asks of the running application.
class FakeDevice : public Device {
 public:
  void setKeepAwake(bool keepAwake) override { this->keepAwake = keepAwake; }
  void setFullScreen(bool fullScreen) override { this->isFullScreen = fullScreen; }
  bool fullScreen() const override { return isFullScreen; }
  void exit(int code) override { exitCode = code; }
  std::string versionLabel() const override { return "1.1.0"; }

  // Sends a key the way the front end does; returns whether the core suppressed it.
  bool press(DeviceKey key) {
    KeyPress press{key};
    if (onKey) onKey(press);
    return press.defaultPrevented;
  }

  bool keepAwake = false;
  bool isFullScreen = false;
  std::optional<int> exitCode;
};

}  // namespace kadrel

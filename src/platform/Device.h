#pragma once

#include <functional>
#include <string>

namespace kadrel {

enum class DeviceKey { Back, Home, Menu, Search };

// A key press that its handler may keep from the system's own action.
struct KeyPress {
  DeviceKey key;
  bool defaultPrevented = false;
  void preventDefault() { defaultPrevented = true; }
};

// The running application: idle mode, full screen, exit, version label, and the notices of
// activation, deactivation, ending and device keys. Loop thread only.
class Device {
 public:
  virtual ~Device() = default;

  virtual void setKeepAwake(bool keepAwake) = 0;
  virtual void setFullScreen(bool fullScreen) = 0;
  virtual bool fullScreen() const = 0;
  // Ends the process after the current event; nothing runs after it.
  virtual void exit(int code) = 0;
  virtual std::string versionLabel() const = 0;

  std::function<void()> onActivate;
  std::function<void()> onDeactivate;
  std::function<void()> onExiting;
  std::function<void(KeyPress&)> onKey;
  // Keeping awake was asked and nothing on this system can do it: the screen may go to sleep.
  std::function<void()> onKeepAwakeUnavailable;
};

}  // namespace kadrel

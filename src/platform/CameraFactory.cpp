#include "platform/CameraFactory.h"

#include "platform/CameraDevices.h"
#include "platform/NoCamera.h"
#include "platform/PluginCamera.h"
#include "platform/TestPatternCamera.h"

namespace kadrel {

std::unique_ptr<Camera> makeCamera(const CameraName& name, EventLoop& loop) {
  switch (name.kind) {
    case CameraName::Kind::Test:
      return std::make_unique<TestPatternCamera>(loop);
    case CameraName::Kind::None:
      return std::make_unique<NoCamera>();
    case CameraName::Kind::Auto: {
      const std::vector<CameraDevice> devices = CameraDevices::list();
      if (devices.empty()) return std::make_unique<NoCamera>();
      return std::make_unique<PluginCamera>(
          loop, CameraName{CameraName::Kind::Device, devices.front().node});
    }
    default:
      break;
  }
  return std::make_unique<PluginCamera>(loop, name);
}

}  // namespace kadrel

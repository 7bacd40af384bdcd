#include "platform/CameraFactory.h"

#include <filesystem>

#include "platform/NoCamera.h"
#include "platform/PluginCamera.h"
#include "platform/TestPatternCamera.h"

namespace kadrel {

namespace {
constexpr const char* kDefaultDevice = "/dev/video0";
}  // namespace

std::unique_ptr<Camera> makeCamera(const CameraName& name, EventLoop& loop) {
  switch (name.kind) {
    case CameraName::Kind::Test:
      return std::make_unique<TestPatternCamera>(loop);
    case CameraName::Kind::None:
      return std::make_unique<NoCamera>();
    case CameraName::Kind::Auto: {
      std::error_code error;
      if (!std::filesystem::exists(kDefaultDevice, error)) return std::make_unique<NoCamera>();
      return std::make_unique<PluginCamera>(loop,
                                            CameraName{CameraName::Kind::Device, kDefaultDevice});
    }
    default:
      break;
  }
  return std::make_unique<PluginCamera>(loop, name);
}

}  // namespace kadrel

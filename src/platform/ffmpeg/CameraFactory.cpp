/*
 * Turns the option text into a camera, trying the fixed words first and a strict device pattern
 * last, with null for text that fits neither.
 */
#include "platform/ffmpeg/CameraFactory.h"

#include <filesystem>
#include <regex>

#include "platform/NoCamera.h"
#include "platform/TestPatternCamera.h"
#include "platform/ffmpeg/V4l2Camera.h"

namespace kadrel {

namespace {
constexpr const char* kDefaultDevice = "/dev/video0";
}  // namespace

std::unique_ptr<Camera> makeCamera(const std::string& option, EventLoop& loop) {
  if (option == "test") return std::make_unique<TestPatternCamera>(loop);
  if (option == "none") return std::make_unique<NoCamera>();
  if (option == "auto") {
    // With an error code exists() does not throw; a failed check counts as no device.
    std::error_code error;
    if (!std::filesystem::exists(kDefaultDevice, error)) return std::make_unique<NoCamera>();
    return std::make_unique<V4l2Camera>(loop, kDefaultDevice);
  }
  // The whole text must match: "/dev/video12" passes, "/dev/video1234" does not.
  static const std::regex device("/dev/video[0-9]{1,3}");
  if (std::regex_match(option, device)) return std::make_unique<V4l2Camera>(loop, option);
  return nullptr;
}

}  // namespace kadrel

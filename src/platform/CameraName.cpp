#include "platform/CameraName.h"

#include <charconv>
#include <string>

namespace kadrel {

namespace {

constexpr std::string_view kDevicePrefix = "/dev/video";
// The kernel numbers video devices from 0 to 255.
constexpr int kLargestDeviceNumber = 255;

bool isDeviceNumber(std::string_view digits) {
  if (digits.empty() || (digits.size() > 1 && digits.front() == '0')) return false;
  int number = 0;
  const auto end = digits.data() + digits.size();
  const auto [stop, error] = std::from_chars(digits.data(), end, number);
  return error == std::errc() && stop == end && number <= kLargestDeviceNumber;
}

}  // namespace

Result<CameraName> CameraName::parse(std::string_view text) {
  if (text == "auto") return CameraName{Kind::Auto, {}};
  if (text == "test") return CameraName{Kind::Test, {}};
  if (text == "none") return CameraName{Kind::None, {}};
  if (text.starts_with(kDevicePrefix) && isDeviceNumber(text.substr(kDevicePrefix.size()))) {
    return CameraName{Kind::Device, std::filesystem::path(text)};
  }
  const std::string lastDevice = std::string(kDevicePrefix) + std::to_string(kLargestDeviceNumber);
  return Result<CameraName>::failure("\"" + std::string(text) +
                                     "\" is not a camera; use auto, test, none or " +
                                     std::string(kDevicePrefix) + "0 to " + lastDevice);
}

}  // namespace kadrel

#include <fcntl.h>
#include <linux/videodev2.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>

#include "platform/CameraDevices.h"
#include "platform/CameraName.h"

namespace kadrel {

namespace {

// The device number of a node name "videoN" as the camera names accept it, or nothing.
std::optional<int> deviceNumber(const std::string& fileName) {
  const Result<CameraName> name = CameraName::parse("/dev/" + fileName);
  if (!name || name->kind != CameraName::Kind::Device) return std::nullopt;
  return std::stoi(fileName.substr(std::strlen("video")));
}

// What the node answers, or nothing when it is no capture device.
std::optional<std::string> askNode(const std::filesystem::path& node) {
  // Non-blocking: a device that is busy must not hold the worker.
  const int fd = ::open(node.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    if (errno == EACCES || errno == EBUSY || errno == EPERM) {
      return node.string() + " (" + std::strerror(errno) + ")";
    }
    return std::nullopt;
  }
  v4l2_capability capability{};
  const bool asked = ::ioctl(fd, VIDIOC_QUERYCAP, &capability) == 0;
  ::close(fd);
  if (!asked) return std::nullopt;
  const std::uint32_t caps = (capability.capabilities & V4L2_CAP_DEVICE_CAPS)
                                 ? capability.device_caps
                                 : capability.capabilities;
  if (!(caps & (V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_VIDEO_CAPTURE_MPLANE))) return std::nullopt;
  const auto* card = reinterpret_cast<const char*>(capability.card);
  const std::string cardName(card, strnlen(card, sizeof capability.card));
  return (cardName.empty() ? "Camera" : cardName) + " (" + node.string() + ")";
}

}  // namespace

std::vector<CameraDevice> CameraDevices::list(const std::filesystem::path& folder) {
  std::vector<std::pair<int, CameraDevice>> found;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    const std::string fileName = entry.path().filename().string();
    const std::optional<int> number = deviceNumber(fileName);
    if (!number) continue;
    if (const auto label = askNode(entry.path())) {
      found.push_back({*number, {entry.path().string(), *label}});
    }
  }
  std::sort(found.begin(), found.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<CameraDevice> devices;
  for (auto& [number, device] : found) devices.push_back(std::move(device));
  return devices;
}

}  // namespace kadrel

#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace kadrel {

// A video device node that a user may choose as the camera.
struct CameraDevice {
  // "/dev/video0": the name it is chosen by (a CameraName of kind Device).
  std::string node;
  // What the user reads: "Integrated Camera (/dev/video0)", or the node and why it could not be
  // asked ("/dev/video2 (Permission denied)").
  std::string label;

  bool operator==(const CameraDevice&) const = default;
};

// The video capture devices of this machine. Opens and asks each node, which may block on a
// device in a bad state: call it on a worker, never on the loop. Any thread.
class CameraDevices {
 public:
  // The nodes video0 to video255 in folder that capture video, in device-number order, and
  // those that could not be opened to ask (a user may lack the permission). Nodes that answer
  // as something else (metadata, output) and files that are not devices are left out.
  static std::vector<CameraDevice> list(const std::filesystem::path& folder = "/dev");
};

}  // namespace kadrel

#pragma once

#include <string>

#include "format/Xml.h"
#include "platform/CameraName.h"
#include "platform/Services.h"

namespace kadrel {

// The setting "camera": the camera the app uses when its command line names none. The stored
// text is a camera name as the command line takes it ("auto", "test", "/dev/video0",
// "rtsp://…", "file:…").
class CameraSetting {
 public:
  static constexpr const char* kElement = "camera";

  // The stored camera; "auto" when the element is missing, empty or names no camera.
  static CameraName stored(const XmlRecord& settings);
  // How the settings screen shows a stored text: "Automatic", "Test pattern", "No camera", the
  // device or file, or the address with its password masked.
  static std::string label(const std::string& stored);
  // Puts the stored camera into effect, where the front end lets the settings choose it.
  static void apply(Services& services, const XmlRecord& settings);
};

}  // namespace kadrel

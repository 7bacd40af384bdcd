#pragma once

#include <memory>

#include "platform/Camera.h"
#include "platform/CameraName.h"
#include "platform/EventLoop.h"

namespace kadrel {

// The camera a name stands for. "auto" is the first video capture device (CameraDevices), else
// no camera; it asks the devices there and then, so a loop program resolves "auto" through a
// CameraSwitch instead. Devices, network cameras, files and filter graphs are read through the
// camera plugin, loaded only when the camera is opened.
std::unique_ptr<Camera> makeCamera(const CameraName& name, EventLoop& loop);

}  // namespace kadrel

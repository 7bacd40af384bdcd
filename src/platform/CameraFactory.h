#pragma once

#include <memory>

#include "platform/Camera.h"
#include "platform/CameraName.h"
#include "platform/EventLoop.h"

namespace kadrel {

// The camera a name stands for. "auto" is the first video device when its node exists, else no
// camera. Devices, network cameras, files and filter graphs are read through the camera plugin,
// loaded only when the camera is opened.
std::unique_ptr<Camera> makeCamera(const CameraName& name, EventLoop& loop);

}  // namespace kadrel

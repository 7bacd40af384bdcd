#pragma once

#include <memory>
#include <string>

#include "platform/Camera.h"
#include "platform/EventLoop.h"

namespace kadrel {

// The camera a --camera option names: "auto" (the first video device when there is one, else
// none), "test" (the moving test picture), "none" (a device without a camera) or a device node
// "/dev/videoN". Nothing for any other text, so that no outside word can name another file.
std::unique_ptr<Camera> makeCamera(const std::string& option, EventLoop& loop);

}  // namespace kadrel

#include "capture/Capture.h"

namespace kadrel {

Capture::Capture(AppContext& context, Cam& cam) : context_(context), cam_(cam) {}

void Capture::startCaptureHandler() {}

void Capture::stopCaptureHandler() {}

}  // namespace kadrel

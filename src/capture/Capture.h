#pragma once

#include "capture/Cam.h"
#include "ui/AppContext.h"

namespace kadrel {

// The interval capture engine. (Filled in by the capture work.)
class Capture {
 public:
  Capture(AppContext& context, Cam& cam);

  void startCaptureHandler();
  void stopCaptureHandler();

 private:
  AppContext& context_;
  Cam& cam_;
};

}  // namespace kadrel

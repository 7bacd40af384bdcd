#pragma once

#include <filesystem>

#include "capture/Cam.h"
#include "ui/AppContext.h"
#include "ui/ScreenData.h"

namespace kadrel {

// The interval capture engine. (Filled in by the capture work.)
class Capture {
 public:
  Capture(AppContext& context, Cam& cam);

  void startCaptureHandler();
  void stopCaptureHandler();

  // The frames of the current or last capture; handed to the preview screen as imagesArray.
  FrameList captureArray;
  // The folder of the current or last disk-mode capture.
  std::filesystem::path tempDir;

 private:
  AppContext& context_;
  Cam& cam_;
};

}  // namespace kadrel

#pragma once

#include <memory>

#include "capture/Cam.h"
#include "capture/Capture.h"
#include "media/VideoList.h"
#include "preview/Preview.h"
#include "preview/Render.h"
#include "settings/Settings.h"
#include "share/Share.h"
#include "ui/AppContext.h"
#include "upload/Upload.h"

namespace kadrel {

class KadrelApp;

// The central object: creates the controllers once, opens the camera, keeps the device awake,
// adapts the frame rate to activation, handles the device keys and ends the application.
class Main {
 public:
  Main(AppContext& context, KadrelApp& app);
  ~Main();

  static constexpr double kExitArmedMs = 2000;
  static constexpr double kNoCameraToastMs = 4000;
  static constexpr double kNoCameraExitMs = 5000;

  // Creates the controllers and starts the application. Called once.
  void initClasses();
  // Ends the application through the exit procedure.
  void exitApp();
  void activateHandler();
  void deactivateHandler();
  void listenKeysHandler(KeyPress& press);
  // The exit procedure: deletes the media folder's tmp when deleteExit is "yes", then ends.
  void existingAppHandler();

  AppContext& context() { return context_; }
  KadrelApp& app() { return app_; }

  // The process's one FLV writer; declared first, so the controllers that use it end before it.
  SimpleFlvWriter flvWriter;
  std::unique_ptr<Cam> camClass;
  std::unique_ptr<Capture> captureClass;
  std::unique_ptr<Preview> previewClass;
  std::unique_ptr<Render> renderClass;
  std::unique_ptr<Upload> uploadClass;
  std::unique_ptr<Share> shareClass;
  std::unique_ptr<Settings> settingsClass;
  std::unique_ptr<VideoList> videoListClass;
  bool confirmExit = false;

 private:
  void createControllers();
  void registerScreens();
  void armExit();

  AppContext& context_;
  KadrelApp& app_;
  TaskId disarmTask_ = 0;
  TaskId noCameraExitTask_ = 0;
  bool exiting_ = false;
};

}  // namespace kadrel

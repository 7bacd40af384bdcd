#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "capture/Cam.h"
#include "capture/Capture.h"
#include "capture/FrameMirror.h"
#include "media/VideoList.h"
#include "platform/Lifetime.h"
#include "platform/WorkerPool.h"
#include "preview/Preview.h"
#include "preview/Render.h"
#include "settings/Settings.h"
#include "share/Share.h"
#include "ui/AppContext.h"
#include "upload/Upload.h"

namespace kadrel {

class KadrelApp;

// The central object: creates the controllers once, opens the camera, keeps the device awake,
// adapts the frame rate to activation, handles the device keys and ends the application. A
// machine without a camera runs all the same: only a capture needs one (the home screen says
// how to choose one).
class Main {
 public:
  Main(AppContext& context, KadrelApp& app);
  ~Main();

  static constexpr double kExitArmedMs = 2000;

  // Creates the controllers and starts the application. Called once.
  void initClasses();
  // Ends the application through the exit procedure.
  void exitApp();
  void activateHandler();
  void deactivateHandler();
  void listenKeysHandler(KeyPress& press);
  // The exit procedure: a running capture stops and keeps its frames, a running render is
  // cancelled and removes its unfinished video, a write of settings.xml and of a published
  // video's descriptor end, then the media folder's tmp is deleted on a worker when deleteExit
  // is "yes" and the application ends.
  void existingAppHandler();
  // How long the exit waits for a capture, a render, the writes and the delete of tmp to end
  // before it ends regardless.
  static constexpr double kSettleLimitMs = 5000;

  AppContext& context() { return context_; }
  KadrelApp& app() { return app_; }

  // The process's one worker pool and FLV writer; declared first, so the controllers that use
  // them end before them.
  WorkerPool workers;
  SimpleFlvWriter flvWriter;
  std::unique_ptr<Cam> camClass;
  std::unique_ptr<Capture> captureClass;
  std::unique_ptr<Preview> previewClass;
  std::unique_ptr<Render> renderClass;
  std::unique_ptr<Upload> uploadClass;
  std::unique_ptr<Share> shareClass;
  std::unique_ptr<Settings> settingsClass;
  std::unique_ptr<VideoList> videoListClass;
  // Copies each disk capture to the object store that the setting mirror names (an s3://
  // address with the keys of the environment); nothing when it names none. A saved change takes
  // effect for the next capture: one under way keeps its mirror. Last, so it leaves the capture
  // before the capture goes.
  std::unique_ptr<FrameMirror> mirrorClass;
  bool confirmExit = false;

 private:
  void createControllers();
  // The mirror of the setting mirror, or why there is none.
  Status createMirror();
  // Follows a changed setting mirror from the next capture on; says when it cannot be used.
  void mirrorSettingChanged();
  void mirrorNotUsed(const Status& why);
  void registerScreens();
  void armExit();
  void settleThenExit();
  void deleteTemporaryThenEnd();
  void endProcess();
  // Said once: nothing keeps the device awake.
  void screenMaySleep();

  AppContext& context_;
  KadrelApp& app_;
  TaskId disarmTask_ = 0;
  // The setting mirror that mirrorClass was made for (or failed for).
  std::string mirrorAddress_;
  // Mirrors replaced by a changed setting, still copying the capture they followed.
  std::vector<std::unique_ptr<FrameMirror>> formerMirrors_;
  bool exiting_ = false;
  bool sleepWarned_ = false;
  bool ended_ = false;
  // Read by the worker that deletes tmp.
  std::shared_ptr<std::atomic<bool>> stopDeleting_ = std::make_shared<std::atomic<bool>>(false);
  Lifetime lifetime_;
};

}  // namespace kadrel

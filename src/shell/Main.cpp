#include "shell/Main.h"

#include "capture/CaptureView.h"
#include "library/VideoListView.h"
#include "platform/Translation.h"
#include "preview/PlayerView.h"
#include "preview/PreviewView.h"
#include "settings/SettingsOptionView.h"
#include "settings/SettingsView.h"
#include "share/ShareView.h"
#include "shell/FAQView.h"
#include "shell/StartView.h"
#include "shell/UnavailableView.h"
#include "ui/thrownMessage.h"
#include "upload/UploadView.h"

namespace kadrel {

Main::Main(AppContext& context, KadrelApp& app)
    : workers(WorkerPool::threadsForBudget(0)),
      flvWriter(context.files, workers),
      context_(context),
      app_(app) {
  context_.workers = &workers;
}

Main::~Main() {
  if (disarmTask_) context_.loop.cancel(disarmTask_);
  if (settingsClass) settingsClass->onChange = nullptr;
  // The device and the camera outlive us: their notices must not reach a destroyed Main.
  context_.camera.onFailure = nullptr;
  context_.camera.onWarning = nullptr;
  context_.nativeApp.onActivate = nullptr;
  context_.nativeApp.onDeactivate = nullptr;
  context_.nativeApp.onExiting = nullptr;
  context_.nativeApp.onKeepAwakeUnavailable = nullptr;
  context_.workers = nullptr;
  // The pool joins its threads after us: a delete of tmp still running ends early.
  *stopDeleting_ = true;
}

void Main::createControllers() {
  camClass = std::make_unique<Cam>(context_);
  captureClass = std::make_unique<Capture>(context_, *camClass);
  previewClass = std::make_unique<Preview>(context_);
  renderClass = std::make_unique<Render>(context_, *captureClass, flvWriter);
  // The settings store is made after the upload controller; it exists by the first login.
  uploadClass =
      std::make_unique<Upload>(context_, [this](const std::string& text, Settings::Saved saved) {
        return settingsClass->saveSettings(text, std::move(saved));
      });
  shareClass = std::make_unique<Share>(context_);
  settingsClass = std::make_unique<Settings>(context_);
  settingsClass->cameraPasswords.onNotice = [this](const std::string& message) {
    thrownMessage::raise(message, 4000, context_.stage);
  };
  videoListClass = std::make_unique<VideoList>(context_);
}

void Main::mirrorSettingChanged() {
  if (settingsClass->settingsXML->value("mirror") == mirrorAddress_) return;
  std::erase_if(formerMirrors_, [](const auto& mirror) { return mirror->idle(); });
  // The mirror stays with the capture it follows, under way or ended, until its copies are done:
  // a closing record may still be on its way. The new one starts with the next capture.
  if (mirrorClass && mirrorClass->following()) {
    mirrorClass->leave();
    formerMirrors_.push_back(std::move(mirrorClass));
  }
  mirrorClass.reset();
  const Status mirrored = createMirror();
  if (!mirrored.ok()) mirrorNotUsed(mirrored);
}

void Main::registerScreens() {
  Navigator& nav = context_.nav;
  nav.registerScreen("StartView", [this](const ScreenData& data) {
    return std::make_unique<StartView>(context_, *settingsClass, data);
  });
  nav.registerScreen("FaqView", [this](const ScreenData& data) {
    return std::make_unique<FAQView>(context_, data);
  });
  nav.registerScreen("CaptureView", [this](const ScreenData& data) {
    return std::make_unique<CaptureView>(context_, *camClass, *captureClass, data);
  });
  nav.registerScreen("PreviewView", [this](const ScreenData& data) {
    return std::make_unique<PreviewView>(context_, *previewClass, *renderClass, data);
  });
  nav.registerScreen("PlayerView", [this](const ScreenData& data) {
    return std::make_unique<PlayerView>(context_, data);
  });
  nav.registerScreen("VideoListView", [this](const ScreenData& data) {
    return std::make_unique<VideoListView>(context_, *videoListClass, *renderClass, data);
  });
  nav.registerScreen("SettingsView", [this](const ScreenData& data) {
    return std::make_unique<SettingsView>(context_, *settingsClass, data);
  });
  nav.registerScreen("SettingsOptionView", [this](const ScreenData& data) {
    return std::make_unique<SettingsOptionView>(context_, *settingsClass, uploadClass->currentCat,
                                                data);
  });
  nav.registerScreen("UploadView", [this](const ScreenData& data) {
    return std::make_unique<UploadView>(context_, *uploadClass, data);
  });
  nav.registerScreen("ShareView", [this](const ScreenData& data) {
    return std::make_unique<ShareView>(context_, *shareClass, data);
  });
  for (const char* name : {"CaptureView", "PreviewView", "PlayerView", "VideoListView",
                           "SettingsView", "SettingsOptionView", "UploadView", "ShareView"}) {
    if (nav.knows(name)) continue;
    nav.registerScreen(name, [this, name](const ScreenData& data) {
      return std::make_unique<UnavailableView>(context_, name, data);
    });
  }
}

void Main::initClasses() {
  createControllers();
  context_.nativeApp.onActivate = [this] { activateHandler(); };
  context_.nativeApp.onDeactivate = [this] { deactivateHandler(); };
  context_.nativeApp.onExiting = [this] { existingAppHandler(); };
  context_.settings = settingsClass->settingsXML;
  context_.appDir = context_.paths.mediaFolder();
  // Before anything writes into the media folder, so every partial file found is one that a
  // killed run left behind, never one being written now.
  context_.files.removePartials(context_.appDir);
  context_.nativeApp.onKeepAwakeUnavailable = [this] { screenMaySleep(); };
  context_.nativeApp.setKeepAwake(true);
  // A device opened on a worker can refuse after start-up; it says so the same way.
  const auto cameraFailed = [this](const std::string& reason) {
    thrownMessage::raise(tr("The camera could not be opened: ") + reason, 4000, context_.stage);
  };
  context_.camera.onFailure = cameraFailed;
  context_.camera.onWarning = [this](const std::string& warning) {
    thrownMessage::raise(warning, 4000, context_.stage);
  };
  const Status camera = camClass->initCamera();
  const Status mirrored = createMirror();
  shareClass->initSharing();
  registerScreens();
  context_.nav.push("StartView");
  if (!camera.ok()) {
    cameraFailed(camera.error());
  } else if (!settingsClass->loadProblem.empty()) {
    thrownMessage::raise(settingsClass->loadProblem, 4000, context_.stage);
  } else if (!context_.config.problem().empty()) {
    thrownMessage::raise(context_.config.problem(), 4000, context_.stage);
  } else if (!mirrored.ok()) {
    mirrorNotUsed(mirrored);
  }
  settingsClass->onChange = [this] { mirrorSettingChanged(); };
}

void Main::mirrorNotUsed(const Status& why) {
  thrownMessage::raise(fillIn(tr("Frames are not mirrored: {1}"), {why.error()}), 4000,
                       context_.stage);
}

Status Main::createMirror() {
  const std::string address = settingsClass->settingsXML->value("mirror");
  mirrorAddress_ = address;
  if (address.empty()) return {};
  Result<ObjectStoreAddress> parsed = ObjectStoreAddress::parse(address);
  if (!parsed) return parsed.status();
  Result<ObjectStoreCredentials> credentials = ObjectStoreCredentials::fromEnvironment();
  if (!credentials) return credentials.status();
  mirrorClass = std::make_unique<FrameMirror>(
      context_, makeObjectStore(std::move(*parsed), std::move(*credentials)));
  mirrorClass->mirror(*captureClass);
  return {};
}

void Main::screenMaySleep() {
  if (sleepWarned_) return;
  sleepWarned_ = true;
  thrownMessage::raise(tr("The screen may go to sleep during a capture"), 4000, context_.stage);
}

void Main::exitApp() {
  existingAppHandler();
}

void Main::activateHandler() {
  context_.stage.setFrameRate(30);
}

void Main::deactivateHandler() {
  context_.stage.setFrameRate(4);
}

void Main::armExit() {
  // Its window runs from the key press, so it cannot wait behind another toast.
  thrownMessage::raiseAtOnce(tr("Press Esc one more time to exit"), kExitArmedMs, context_.stage);
  confirmExit = true;
  disarmTask_ = context_.loop.delay(kExitArmedMs, [this] {
    disarmTask_ = 0;
    confirmExit = false;
  });
}

void Main::listenKeysHandler(KeyPress& press) {
  press.preventDefault();
  switch (press.key) {
    case DeviceKey::Back:
      if (context_.nav.activeName() != "StartView") return;
      if (confirmExit) {
        exitApp();
      } else {
        armExit();
      }
      return;
    case DeviceKey::Menu:
      context_.nativeApp.setFullScreen(!context_.nativeApp.fullScreen());
      return;
    case DeviceKey::Home:
    case DeviceKey::Search:
      return;
  }
}

void Main::existingAppHandler() {
  if (exiting_) return;
  exiting_ = true;
  // A capture or render that does not end in time must not keep the application open.
  context_.loop.delay(kSettleLimitMs, lifetime_.guard([this] { endProcess(); }));
  settleThenExit();
}

void Main::settleThenExit() {
  if (captureClass && captureClass->running()) {
    auto listener = std::make_shared<Capture::ListenerId>();
    CaptureListener settle;
    settle.stopped = [this, listener](const std::string&) {
      captureClass->unlisten(*listener);
      context_.loop.post(lifetime_.guard([this] { settleThenExit(); }));
    };
    *listener = captureClass->listen(std::move(settle));
    captureClass->stopCaptureHandler();
    return;
  }
  if (renderClass && renderClass->busy()) {
    renderClass->whenIdle(
        [this] { context_.loop.post(lifetime_.guard([this] { settleThenExit(); })); });
    renderClass->cancelRenderHandler();
    return;
  }
  // A Save just before the exit reaches the file.
  if (settingsClass && settingsClass->writing()) {
    settingsClass->whenWritten(
        [this] { context_.loop.post(lifetime_.guard([this] { settleThenExit(); })); });
    return;
  }
  // So does the record of an upload that has just been published.
  if (uploadClass && uploadClass->recording()) {
    uploadClass->whenRecorded(
        [this] { context_.loop.post(lifetime_.guard([this] { settleThenExit(); })); });
    return;
  }
  deleteTemporaryThenEnd();
}

void Main::deleteTemporaryThenEnd() {
  const auto& settings = settingsClass ? settingsClass->settingsXML : context_.settings;
  if (ended_ || !settings || settings->value("deleteExit") != "yes") return endProcess();
  // Thousands of frames take long to delete: on a worker, while the exit's limit lasts. What
  // is left is deleted at the next exit.
  auto work = std::make_shared<BackgroundWork>(context_.loop);
  workers.run([&files = context_.files, tmp = context_.paths.mediaFolder() / "tmp",
               stop = stopDeleting_, work, done = lifetime_.guard([this] { endProcess(); })] {
    files.removeUnlessStopped(tmp, *stop).ignoreFailure();
    work->finish(done);
  });
}

void Main::endProcess() {
  if (ended_) return;
  ended_ = true;
  // The pool finishes its tasks before the process ends: a delete still running stops.
  *stopDeleting_ = true;
  context_.nativeApp.exit(0);
}

}  // namespace kadrel

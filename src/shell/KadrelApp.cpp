#include "shell/KadrelApp.h"

#include "shell/Main.h"
#include "ui/Theme.h"
#include "ui/Widgets.h"

namespace kadrel {

KadrelApp::KadrelApp(AppContext& context) : context_(context) {}

KadrelApp::~KadrelApp() {
  if (splashTask_) context_.loop.cancel(splashTask_);
  context_.nativeApp.onKey = nullptr;
}

void KadrelApp::launch() {
  showSplash();
  splashTask_ = context_.loop.delay(kSplashMinimumMs, [this] {
    splashTask_ = 0;
    context_.stage.overlayLayer().remove(*splash_);
    splash_ = nullptr;
    creationCompleteHandler();
  });
}

void KadrelApp::showSplash() {
  auto splash = std::make_unique<Part>("splashScreen", PartKind::Picture);
  splash->width = context_.stage.width();
  splash->height = context_.stage.height();
  splash->looks = {Look::gradient(theme::kBackgroundTop, theme::kBackgroundBottom, "splash")};
  splash_ = &context_.stage.overlayLayer().add(std::move(splash));
}

void KadrelApp::creationCompleteHandler() {
  main_ = std::make_unique<Main>(context_, *this);
  context_.nativeApp.onKey = [this](KeyPress& press) { onKey(press); };
  main_->initClasses();
}

void KadrelApp::onKey(KeyPress& press) {
  main_->listenKeysHandler(press);
  if (press.key == DeviceKey::Back) backKeyHandler();
}

void KadrelApp::backKeyHandler() {
  Navigator& nav = context_.nav;
  Screen* screen = nav.activeScreen();
  if (!screen || screen->backKeyHandled()) return;
  const std::string name = screen->name();
  if (name == "StartView") return;
  if (name == "PreviewView") {
    if (screen->data().captureMethod == "list") {
      nav.pop();
    } else {
      nav.popToFirst();
    }
  } else if (name == "VideoListView" || name == "SettingsView" || name == "ShareView") {
    nav.popToFirst();
  } else if (name == "SettingsOptionView") {
    main_->settingsClass->tmpSettingsXML.reset();
    nav.pop();
  } else if (name == "UploadView") {
    main_->uploadClass->clearForm();
    nav.pop();
  } else {
    nav.pop();
  }
}

}  // namespace kadrel

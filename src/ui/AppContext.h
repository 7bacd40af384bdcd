#pragma once

#include <filesystem>
#include <functional>
#include <memory>

#include "platform/Camera.h"
#include "platform/CameraSwitch.h"
#include "platform/Config.h"
#include "platform/Credentials.h"
#include "platform/Device.h"
#include "platform/EventLoop.h"
#include "platform/Files.h"
#include "platform/HttpClient.h"
#include "platform/Links.h"
#include "platform/Paths.h"
#include "platform/VideoPlayer.h"
#include "platform/WebView.h"
#include "platform/Xml.h"
#include "ui/Navigator.h"
#include "ui/Stage.h"

namespace kadrel {

// The values every controller and screen reaches: the loop, the file system, the display and
// its navigator, the running application, links, the camera, video players, HTTP clients, web
// views, the protected store of secrets, the storage roots, the media folder and the settings in
// effect. Made once by the front end; Main fills appDir and settings.
struct AppContext {
  EventLoop& loop;
  Files& files;
  Stage& stage;
  Navigator& nav;
  Device& nativeApp;
  Links& links;
  Camera& camera;
  Paths paths;
  Config config;
  // The media folder, "Kadrel" under the shared storage root.
  std::filesystem::path appDir;
  // The settings in effect; the settings store replaces the object on every save.
  std::shared_ptr<XmlRecord> settings;
  // Makes the player of a video screen; each screen owns the one it makes.
  VideoPlayerFactory makeVideoPlayer = {};
  // The HTTP client of the outside services; nothing in a program that talks to no server.
  HttpClient* http = nullptr;
  // Makes the sign-in web view; empty (or making nothing) where this computer cannot show one.
  WebViewFactory makeWebView = {};
  // Makes an HTTP client of a controller's own, for work that must not queue behind the shared
  // client's requests (an upload of many pieces); each controller owns the one it makes.
  std::function<std::unique_ptr<HttpClient>(EventLoop&)> makeHttpClient = {};
  // Where the user's choice of camera (the setting "camera") takes effect; the same object as
  // camera. Nothing where the front end made a camera of its own.
  CameraSwitch* cameraSwitch = nullptr;
  // The protected store of secrets; nothing where the front end has none.
  std::shared_ptr<Credentials> credentials = {};
};

}  // namespace kadrel

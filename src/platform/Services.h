#pragma once

#include <filesystem>
#include <functional>
#include <memory>

#include "format/Xml.h"
#include "platform/Camera.h"
#include "platform/CameraSwitch.h"
#include "platform/Config.h"
#include "platform/Credentials.h"
#include "platform/EventLoop.h"
#include "platform/Files.h"
#include "platform/HttpClient.h"
#include "platform/Paths.h"

namespace kadrel {

class WorkerPool;

// What an engine reaches of the machine: the loop, the file system, the camera, the storage
// roots and configuration, the media folder, the settings in effect, HTTP clients and the
// protected store of secrets. No screen, stage or navigator: the same engines run in a program
// that shows none. Made once by the program that runs the engines; Main fills appDir, settings
// and workers.
struct Services {
  EventLoop& loop;
  Files& files;
  Camera& camera;
  Paths paths;
  Config config;
  // The media folder, "Kadrel" under the shared storage root.
  std::filesystem::path appDir;
  // The settings in effect; the settings store replaces the object on every save.
  std::shared_ptr<XmlRecord> settings;
  // The HTTP client of the outside services; nothing in a program that talks to no server.
  HttpClient* http = nullptr;
  // Makes an HTTP client of an engine's own, for work that must not queue behind the shared
  // client's requests (an upload of many pieces); each engine owns the one it makes.
  std::function<std::unique_ptr<HttpClient>(EventLoop&)> makeHttpClient = {};
  // Where the user's choice of camera (the setting "camera") takes effect; the same object as
  // camera. Nothing where the program made a camera of its own.
  CameraSwitch* cameraSwitch = nullptr;
  // The protected store of secrets; nothing where the program has none.
  std::shared_ptr<Credentials> credentials = {};
  // The process's one pool of threads for work off the loop (the program's); an engine that
  // runs such work needs it.
  WorkerPool* workers = nullptr;
};

}  // namespace kadrel

#pragma once

#include <filesystem>
#include <memory>
#include <vector>

#include "platform/Camera.h"
#include "platform/EventLoop.h"
#include "platform/Result.h"

namespace kadrel {
class CameraPlugin;
}

// The one function a camera plugin exports: a new camera for the device node, posting to loop.
// The caller owns the camera and deletes it through its virtual destructor.
extern "C" kadrel::Camera* kadrel_make_camera(kadrel::EventLoop* loop, const char* device);

namespace kadrel {

// The video devices are read by a shared module of their own (FFmpeg is large), loaded with
// dlopen when a device is first opened, so that a process that opens none never maps FFmpeg.
// Loop thread only. A loaded plugin stays loaded until the process ends: the cameras it made
// run its code.
class CameraPlugin {
 public:
  using Factory = decltype(&kadrel_make_camera);
  static constexpr const char* kFileName = "kadrel-camera-v4l2.so";

  // Where the plugin is looked for, in order: only the folder KADREL_PLUGIN_DIR names when that
  // is set; else the running program's own folder, then the plugin folder of the installed
  // layout relative to it (which the build tree repeats).
  static std::vector<std::filesystem::path> searchFolders();
  // The plugin from the first of the folders that holds it, or a failure naming the folders
  // searched or the loader's reason.
  static Result<CameraPlugin> load(const std::vector<std::filesystem::path>& folders);

  // Never null.
  std::unique_ptr<Camera> makeCamera(EventLoop& loop, const std::filesystem::path& device) const {
    return std::unique_ptr<Camera>(factory_(&loop, device.c_str()));
  }

 private:
  explicit CameraPlugin(Factory factory) : factory_(factory) {}

  Factory factory_;
};

}  // namespace kadrel

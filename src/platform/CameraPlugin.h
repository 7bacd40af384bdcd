#pragma once

#include <filesystem>
#include <memory>
#include <vector>

#include "format/Result.h"
#include "platform/Camera.h"
#include "platform/CameraName.h"
#include "platform/EventLoop.h"
#include "platform/PluginLibrary.h"
#include "platform/Translation.h"

namespace kadrel {
class CameraPlugin;
}

// The one function a camera plugin exports: a new camera for a CameraName (kind: its Kind as a
// number, source: its source text), posting to loop. The caller owns the camera and deletes it
// through its virtual destructor.
extern "C" kadrel::Camera* kadrel_make_camera(kadrel::EventLoop* loop, int kind,
                                              const char* source);

namespace kadrel {

// Cameras read through FFmpeg (devices, network cameras, files, filter graphs) live in a shared
// module of their own (FFmpeg is large), loaded when such a camera is first opened, so that a
// process that opens none never maps FFmpeg. Any thread.
class CameraPlugin {
 public:
  using Factory = decltype(&kadrel_make_camera);
  static constexpr PluginKind kKind{
      "kadrel-camera-ffmpeg.so", "kadrel_make_camera",
      trMark("The camera plugin {1} cannot be loaded: {2}"),
      trMark("{1} is no camera plugin of this version"),
      trMark(
          "Camera support is not installed: no {1} in {2} (set KADREL_PLUGIN_DIR to its folder)")};

  // The plugin from the first of the folders that holds it (PluginLibrary::searchFolders).
  static Result<CameraPlugin> load(const std::vector<std::filesystem::path>& folders) {
    Result<void*> entry = PluginLibrary::entry(kKind, folders);
    if (!entry) return entry.status();
    return CameraPlugin(reinterpret_cast<Factory>(*entry));
  }

  // Never null.
  std::unique_ptr<Camera> makeCamera(EventLoop& loop, const CameraName& name) const {
    return std::unique_ptr<Camera>(
        factory_(&loop, static_cast<int>(name.kind), name.source.c_str()));
  }

 private:
  explicit CameraPlugin(Factory factory) : factory_(factory) {}

  Factory factory_;
};

}  // namespace kadrel

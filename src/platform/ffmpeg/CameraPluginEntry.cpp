// The entry point of the camera plugin, the only symbol it exports (CameraPlugin.map).
#include "platform/CameraPlugin.h"
#include "platform/ffmpeg/FfmpegCamera.h"

extern "C" kadrel::Camera* kadrel_make_camera(kadrel::EventLoop* loop, int kind,
                                              const char* source) {
  return new kadrel::FfmpegCamera(
      *loop, kadrel::CameraName{static_cast<kadrel::CameraName::Kind>(kind), source});
}

// The entry point of the camera plugin, the only symbol it exports (CameraPlugin.map).
#include "platform/CameraPlugin.h"
#include "platform/ffmpeg/V4l2Camera.h"

extern "C" kadrel::Camera* kadrel_make_camera(kadrel::EventLoop* loop, const char* device) {
  return new kadrel::V4l2Camera(*loop, device);
}

#pragma once

#include <memory>
#include <optional>

#include "format/PictureLimits.h"
#include "platform/Camera.h"
#include "platform/Services.h"

namespace kadrel {

// The camera source: opens the default camera once, keeps a video surface at the size of the
// frames to capture, and turns the current picture into a bitmap on request.
class Cam {
 public:
  // settings: where the settings in effect are held; read when the camera opens.
  Cam(Camera& camera, const std::shared_ptr<XmlRecord>& settings);
  explicit Cam(Services& context);

  // Opens the camera (720 x 480 at 30 per second, best quality) and makes the surface at the
  // stored resolution. A camera that cannot be opened gives a failure saying why.
  Status initCamera();
  // Replaces the video surface with one of width x height.
  void initVideo(int width, int height);
  // A new opaque bitmap of the current picture, or nothing before the camera delivered one.
  std::shared_ptr<Bitmap> renderBitData();

  Camera& cam;
  std::unique_ptr<VideoSurface> camVid;
  std::shared_ptr<Bitmap> camBitData;

 private:
  const std::shared_ptr<XmlRecord>& settings_;
};

// Width and height of a resolution text "WIDTHxHEIGHT", each side at most kLargestPictureSide;
// nothing when it is not one.
std::optional<std::pair<int, int>> parseResolution(const std::string& resolution);

}  // namespace kadrel

#include "capture/Cam.h"

#include <charconv>

namespace kadrel {

namespace {
constexpr int kModeWidth = 720;
constexpr int kModeHeight = 480;
constexpr double kModeFramesPerSecond = 30;
// The picture over black, for a camera that hands out pixels that are not fully opaque.
Bitmap overBlack(const Bitmap& picture) {
  Bitmap flat(picture.width(), picture.height(), true);
  auto out = flat.pixels().begin();
  for (const std::uint32_t pixel : picture.pixels()) {
    const std::uint32_t alpha = pixel >> 24;
    const auto channel = [&](int shift) {
      return ((pixel >> shift & 0xFF) * alpha / 255) << shift;
    };
    *out++ = 0xFF000000u | channel(16) | channel(8) | channel(0);
  }
  return flat;
}

}  // namespace

std::optional<std::pair<int, int>> parseResolution(const std::string& resolution) {
  const auto x = resolution.find('x');
  if (x == std::string::npos) return std::nullopt;
  int width = 0;
  int height = 0;
  const char* begin = resolution.data();
  const char* end = begin + resolution.size();
  const auto w = std::from_chars(begin, begin + x, width);
  const auto h = std::from_chars(begin + x + 1, end, height);
  if (w.ec != std::errc() || w.ptr != begin + x || h.ec != std::errc() || h.ptr != end ||
      width <= 0 || height <= 0 || width > kLargestPictureSide || height > kLargestPictureSide) {
    return std::nullopt;
  }
  return std::make_pair(width, height);
}

Cam::Cam(Camera& camera, const std::shared_ptr<XmlRecord>& settings)
    : cam(camera), settings_(settings) {}

Cam::Cam(Services& context) : Cam(context.camera, context.settings) {}

Status Cam::initCamera() {
  Status opened = cam.open(kModeWidth, kModeHeight, kModeFramesPerSecond);
  cam.setQuality(0, 100);
  const auto size = parseResolution(settings_ ? settings_->value("resolution") : std::string());
  initVideo(size ? size->first : kModeWidth, size ? size->second : kModeHeight);
  return opened;
}

void Cam::initVideo(int width, int height) {
  camVid = std::make_unique<VideoSurface>(cam, width, height);
}

std::shared_ptr<Bitmap> Cam::renderBitData() {
  if (!camVid || camVid->decodedVideoWidth() == 0) return nullptr;
  auto picture = camVid->draw();
  if (!picture) return nullptr;
  // A copy: the camera may hand its bitmap out again, and the capture engine owns its frames.
  camBitData = std::make_shared<Bitmap>(picture->opaque() ? *picture : overBlack(*picture));
  return camBitData;
}

}  // namespace kadrel

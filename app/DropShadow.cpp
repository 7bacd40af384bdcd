#include "DropShadow.h"

#include <cmath>
#include <numbers>
#include <vector>

namespace kadrel {

namespace {

// One box-blur pass along a line of alpha values, `count` values `stride` apart.
void blurLine(std::uint8_t* line, int count, int stride, int radius, std::vector<int>& scratch) {
  scratch.resize(count);
  for (int i = 0; i < count; ++i) scratch[i] = line[i * stride];
  const int window = 2 * radius + 1;
  int sum = 0;
  for (int i = -radius; i <= radius; ++i) sum += i >= 0 && i < count ? scratch[i] : 0;
  for (int i = 0; i < count; ++i) {
    line[i * stride] = static_cast<std::uint8_t>(sum / window);
    const int leaving = i - radius;
    const int entering = i + radius + 1;
    if (leaving >= 0) sum -= scratch[leaving];
    if (entering < count) sum += scratch[entering];
  }
}

}  // namespace

QPointF DropShadow::offset() const {
  const double radians = angleDegrees * std::numbers::pi / 180;
  return {distance * std::cos(radians), distance * std::sin(radians)};
}

QImage DropShadow::of(const QImage& layer) const {
  QImage alpha = layer.convertToFormat(QImage::Format_Alpha8);
  const int width = alpha.width();
  const int height = alpha.height();
  const int radius = std::max(0, blur / 2);
  std::vector<int> scratch;
  // Two passes of a box blur come close to a gaussian and keep the edge soft.
  for (int pass = 0; pass < 2 && radius > 0; ++pass) {
    for (int y = 0; y < height; ++y) blurLine(alpha.scanLine(y), width, 1, radius, scratch);
    const int stride = static_cast<int>(alpha.bytesPerLine());
    for (int x = 0; x < width; ++x) blurLine(alpha.bits() + x, height, stride, radius, scratch);
  }
  QImage shadow(layer.size(), QImage::Format_ARGB32_Premultiplied);
  const double strength = opacity * colour.alphaF();
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* in = alpha.constScanLine(y);
    auto* out = reinterpret_cast<QRgb*>(shadow.scanLine(y));
    for (int x = 0; x < width; ++x) {
      const int a = static_cast<int>(in[x] * strength + 0.5);
      out[x] = qPremultiply(qRgba(colour.red(), colour.green(), colour.blue(), a));
    }
  }
  return shadow;
}

}  // namespace kadrel

#include "format/Bitmap.h"

#include <algorithm>

namespace kadrel {

Bitmap::Bitmap(int width, int height, bool opaque, std::uint32_t fill)
    : width_(std::max(0, width)),
      height_(std::max(0, height)),
      opaque_(opaque),
      pixels_(static_cast<std::size_t>(width_) * height_, opaque ? (fill | 0xFF000000u) : fill) {}

Bitmap::Bitmap(int width, int height, bool opaque, std::vector<std::uint32_t> pixels)
    : width_(std::max(0, width)),
      height_(std::max(0, height)),
      opaque_(opaque),
      pixels_(std::move(pixels)) {
  pixels_.resize(static_cast<std::size_t>(width_) * height_, opaque ? 0xFF000000u : 0u);
}

void Bitmap::fill(std::uint32_t argb) {
  std::fill(pixels_.begin(), pixels_.end(), opaque_ ? (argb | 0xFF000000u) : argb);
}

namespace {

std::uint32_t lerpChannel(std::uint32_t a, std::uint32_t b, int shift, int weight256) {
  const int ca = static_cast<int>((a >> shift) & 0xFF);
  const int cb = static_cast<int>((b >> shift) & 0xFF);
  return static_cast<std::uint32_t>(ca + (((cb - ca) * weight256) >> 8)) << shift;
}

std::uint32_t lerp(std::uint32_t a, std::uint32_t b, int weight256) {
  return lerpChannel(a, b, 24, weight256) | lerpChannel(a, b, 16, weight256) |
         lerpChannel(a, b, 8, weight256) | lerpChannel(a, b, 0, weight256);
}

}  // namespace

Bitmap Bitmap::scaled(int width, int height) const {
  Bitmap out(width, height, opaque_);
  if (empty() || out.empty()) return out;
  const double sx = static_cast<double>(width_) / width;
  const double sy = static_cast<double>(height_) / height;
  for (int y = 0; y < height; ++y) {
    const double fy = std::clamp((y + 0.5) * sy - 0.5, 0.0, height_ - 1.0);
    const int y0 = static_cast<int>(fy);
    const int y1 = std::min(y0 + 1, height_ - 1);
    const int wy = static_cast<int>((fy - y0) * 256);
    std::uint32_t* dst = out.row(y);
    for (int x = 0; x < width; ++x) {
      const double fx = std::clamp((x + 0.5) * sx - 0.5, 0.0, width_ - 1.0);
      const int x0 = static_cast<int>(fx);
      const int x1 = std::min(x0 + 1, width_ - 1);
      const int wx = static_cast<int>((fx - x0) * 256);
      const std::uint32_t top = lerp(pixel(x0, y0), pixel(x1, y0), wx);
      const std::uint32_t bottom = lerp(pixel(x0, y1), pixel(x1, y1), wx);
      dst[x] = lerp(top, bottom, wy);
    }
  }
  return out;
}

}  // namespace kadrel

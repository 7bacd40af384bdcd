#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "format/FrameTime.h"

namespace kadrel {

// A raster of 32-bit pixels, 0xAARRGGBB, rows from the top. Opaque bitmaps keep alpha at 0xFF.
class Bitmap {
 public:
  Bitmap() = default;
  Bitmap(int width, int height, bool opaque, std::uint32_t fill = 0xFF000000);
  // Takes over pixels, of which the first width x height form the raster. Any further room
  // stays unused capacity: a decoder may inflate a file in place into a little more than the
  // raster takes, then hand the memory over without a copy.
  Bitmap(int width, int height, bool opaque, std::vector<std::uint32_t> pixels);

  int width() const { return width_; }
  int height() const { return height_; }
  bool opaque() const { return opaque_; }
  bool empty() const { return width_ == 0 || height_ == 0; }

  std::uint32_t pixel(int x, int y) const { return pixels_[index(x, y)]; }
  void setPixel(int x, int y, std::uint32_t argb) { pixels_[index(x, y)] = argb; }
  std::uint32_t* row(int y) { return pixels_.data() + static_cast<std::size_t>(y) * width_; }
  const std::uint32_t* row(int y) const {
    return pixels_.data() + static_cast<std::size_t>(y) * width_;
  }
  const std::vector<std::uint32_t>& pixels() const { return pixels_; }
  std::vector<std::uint32_t>& pixels() { return pixels_; }

  // Fills the whole raster with a colour.
  void fill(std::uint32_t argb);
  // A copy scaled to width x height (bilinear); the source may be any size. The copy is a new
  // picture: it has no time taken.
  Bitmap scaled(int width, int height) const;

  // When the camera took the picture, if known; it travels with the pixels into PNG files.
  const std::optional<FrameTime>& takenAt() const { return takenAt_; }
  void setTakenAt(std::optional<FrameTime> time) { takenAt_ = time; }

 private:
  std::size_t index(int x, int y) const { return static_cast<std::size_t>(y) * width_ + x; }

  int width_ = 0;
  int height_ = 0;
  bool opaque_ = true;
  std::vector<std::uint32_t> pixels_;
  std::optional<FrameTime> takenAt_;
};

using BitmapPtr = std::shared_ptr<const Bitmap>;

}  // namespace kadrel

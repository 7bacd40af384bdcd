#pragma once

#include <memory>

#include "format/Bitmap.h"

struct AVFrame;
struct SwsContext;

namespace kadrel {

// Turns decoded pictures into opaque bitmaps of one size with libswscale. A picture asked for
// again gives the same bitmap, converted once; a new one is written into the bitmap before the
// latest when nobody holds that any more, so a live picture needs no new memory. Any one thread.
class PictureScaler {
 public:
  PictureScaler(int width, int height) : width_(width), height_(height) {}
  ~PictureScaler();
  PictureScaler(const PictureScaler&) = delete;
  PictureScaler& operator=(const PictureScaler&) = delete;

  // The picture at this scaler's size; null when libswscale cannot convert its format.
  BitmapPtr convert(const std::shared_ptr<const AVFrame>& picture);

 private:
  std::shared_ptr<Bitmap> unusedBitmap();

  int width_;
  int height_;
  SwsContext* scaler_ = nullptr;
  std::shared_ptr<const AVFrame> lastPicture_;
  std::shared_ptr<Bitmap> last_;
  std::shared_ptr<Bitmap> previous_;
};

}  // namespace kadrel

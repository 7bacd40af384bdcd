#include "platform/ffmpeg/PictureScaler.h"

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include <vector>

namespace kadrel {

namespace {

// Bilinear at a fraction of the cost of the exact filter: the screen shows every picture.
constexpr int kScaling = SWS_FAST_BILINEAR;

// Room after the raster for what libswscale writes beyond it (its widest blocks are 32 pixels).
constexpr std::size_t kScalerSlackPixels = 64;

bool hasAlpha(int format) {
  const AVPixFmtDescriptor* descriptor = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(format));
  return !descriptor || (descriptor->flags & AV_PIX_FMT_FLAG_ALPHA);
}

}  // namespace

PictureScaler::~PictureScaler() {
  sws_freeContext(scaler_);
}

BitmapPtr PictureScaler::convert(const std::shared_ptr<const AVFrame>& picture) {
  if (picture == lastPicture_) return last_;
  const AVFrame& frame = *picture;
  scaler_ = sws_getCachedContext(scaler_, frame.width, frame.height,
                                 static_cast<AVPixelFormat>(frame.format), width_, height_,
                                 AV_PIX_FMT_RGB32, kScaling, nullptr, nullptr, nullptr);
  if (!scaler_) return nullptr;
  std::shared_ptr<Bitmap> bitmap = unusedBitmap();
  std::uint8_t* target[4] = {reinterpret_cast<std::uint8_t*>(bitmap->pixels().data()), nullptr,
                             nullptr, nullptr};
  const int targetStrides[4] = {width_ * 4, 0, 0, 0};
  sws_scale(scaler_, frame.data, frame.linesize, 0, frame.height, target, targetStrides);
  // Converted from a picture without alpha, every pixel is opaque already.
  if (hasAlpha(frame.format)) {
    for (auto& pixel : bitmap->pixels()) pixel |= 0xFF000000u;
  }
  previous_ = std::move(last_);
  last_ = std::move(bitmap);
  lastPicture_ = picture;
  return last_;
}

std::shared_ptr<Bitmap> PictureScaler::unusedBitmap() {
  // Only this scaler can hand the bitmap out again, so no one can take it up meanwhile.
  if (previous_ && previous_.use_count() == 1) return std::move(previous_);
  // libswscale's vector code writes whole blocks of pixels, past the end of the last row.
  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width_) * height_ +
                                    kScalerSlackPixels);
  return std::make_shared<Bitmap>(width_, height_, true, std::move(pixels));
}

}  // namespace kadrel

#pragma once

#include <string>

#include "format/Bitmap.h"
#include "format/Result.h"

namespace kadrel {

// Codes bitmaps as baseline JPEG (4:2:0) through TurboJPEG. One thread at a time; the handle
// is kept between pictures.
class JpegEncoder {
 public:
  JpegEncoder();
  ~JpegEncoder();
  JpegEncoder(const JpegEncoder&) = delete;
  JpegEncoder& operator=(const JpegEncoder&) = delete;

  // The JPEG file bytes of an opaque picture at quality 1 to 100, or why there are none.
  Result<std::string> encode(const Bitmap& bitmap, int quality);

 private:
  void* handle_;
};

}  // namespace kadrel

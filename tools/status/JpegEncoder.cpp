#include "status/JpegEncoder.h"

#include <turbojpeg.h>

#include <bit>

namespace kadrel {

JpegEncoder::JpegEncoder() : handle_(tjInitCompress()) {}

JpegEncoder::~JpegEncoder() {
  if (handle_) tjDestroy(handle_);
}

Result<std::string> JpegEncoder::encode(const Bitmap& bitmap, int quality) {
  if (!handle_) return Result<std::string>::failure("The JPEG coder could not start");
  if (bitmap.empty()) return Result<std::string>::failure("There is no picture to code");
  unsigned char* jpeg = nullptr;
  unsigned long size = 0;
  // 0xAARRGGBB words lie in memory as B, G, R, A on a little-endian machine.
  constexpr int kLayout = std::endian::native == std::endian::little ? TJPF_BGRX : TJPF_XRGB;
  const auto* pixels = reinterpret_cast<const unsigned char*>(bitmap.pixels().data());
  const int coded = tjCompress2(handle_, pixels, bitmap.width(), 0, bitmap.height(), kLayout, &jpeg,
                                &size, TJSAMP_420, quality, TJFLAG_FASTDCT);
  if (coded != 0) {
    const std::string reason = tjGetErrorStr2(handle_);
    tjFree(jpeg);
    return Result<std::string>::failure("The picture could not be coded as JPEG: " + reason);
  }
  std::string bytes(reinterpret_cast<const char*>(jpeg), size);
  tjFree(jpeg);
  return bytes;
}

}  // namespace kadrel

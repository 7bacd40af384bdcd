#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "format/Bitmap.h"
#include "format/PictureLimits.h"
#include "format/Result.h"

namespace kadrel {

// PNG coding. Opaque bitmaps are written as 24-bit RGB, others as 32-bit RGBA; the time a
// bitmap was taken goes into the file and comes back from it (PngTime.h).
namespace png {

// Levels up to this one trade file size for speed (capture frames use it).
inline constexpr int kFastCompressionLevel = 3;

// The widest and tallest picture a caller can use. The default is the largest frame a video
// holds, which bounds capture and previews as well.
struct MaxSize {
  std::uint32_t width = kLargestPictureSide;
  std::uint32_t height = kLargestPictureSide;
};

// The PNG file bytes of a bitmap; empty when the bitmap is empty. Level 0 to 9 as in zlib.
std::string encode(const Bitmap& bitmap, int compressionLevel = 6);
// The decoded picture, or why the bytes are not a readable PNG of at most max. The declared
// size and the length of the data are checked before any pixel memory is taken.
Result<Bitmap> decode(std::string_view bytes, const MaxSize& max = {});
// The same, into the memory of an earlier picture: none of it is cleared first, so a picture
// of the same size costs no new memory.
Result<Bitmap> decode(std::string_view bytes, const MaxSize& max,
                      std::vector<std::uint32_t> storage);

}  // namespace png

// The outcome of an asynchronous decode: a picture, or the reason there is none.
}  // namespace kadrel

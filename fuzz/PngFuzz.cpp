// Any bytes through the PNG decoder. This build skips the checksums, so changed bytes reach the
// inflate and filter code. What decodes must agree with libspng where libspng reads it too, and
// must come back unchanged from our own encoder.
#include <spng.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "format/Png.h"
#include "format/TrueColourPng.h"

namespace {

using namespace kadrel;

// A small limit keeps each run short; the checks are the same at any size.
constexpr png::MaxSize kMax{512, 512};

// libspng's reading of the file as 0xAARRGGBB, or nothing when it refuses it.
std::vector<std::uint32_t> spngPixels(std::string_view bytes) {
  spng_ctx* ctx = spng_ctx_new(SPNG_CTX_IGNORE_ADLER32);
  spng_set_crc_action(ctx, SPNG_CRC_USE, SPNG_CRC_USE);
  spng_set_image_limits(ctx, kMax.width, kMax.height);
  spng_set_png_buffer(ctx, bytes.data(), bytes.size());
  std::size_t size = 0;
  std::vector<unsigned char> rgba;
  std::vector<std::uint32_t> pixels;
  if (spng_decoded_image_size(ctx, SPNG_FMT_RGBA8, &size) == 0) {
    rgba.resize(size);
    if (spng_decode_image(ctx, rgba.data(), size, SPNG_FMT_RGBA8, SPNG_DECODE_TRNS) == 0) {
      for (std::size_t i = 0; i + 3 < size; i += 4) {
        pixels.push_back(static_cast<std::uint32_t>(rgba[i + 3]) << 24 |
                         static_cast<std::uint32_t>(rgba[i]) << 16 |
                         static_cast<std::uint32_t>(rgba[i + 1]) << 8 | rgba[i + 2]);
      }
    }
  }
  spng_ctx_free(ctx);
  return pixels;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const png::TrueColourDecode quick = png::decodeTrueColour(bytes, kMax);
  if (quick.outcome == png::TrueColourDecode::Outcome::Decoded) {
    const std::vector<std::uint32_t> theirs = spngPixels(bytes);
    if (!theirs.empty() && theirs != quick.bitmap.pixels()) __builtin_trap();
  }
  const Result<Bitmap> decoded = png::decode(bytes, kMax);
  if (!decoded) return 0;
  if (decoded->width() > static_cast<int>(kMax.width) ||
      decoded->height() > static_cast<int>(kMax.height)) {
    __builtin_trap();
  }
  const Result<Bitmap> again = png::decode(png::encode(*decoded, 1), kMax);
  if (!again || again->pixels() != decoded->pixels() || again->opaque() != decoded->opaque()) {
    __builtin_trap();
  }
  return 0;
}

#include "format/Png.h"

#include <spng.h>

#include <vector>

#include "format/PngTime.h"
#include "format/TrueColourPng.h"

namespace kadrel {

namespace png {

namespace {

struct SpngContext {
  explicit SpngContext(int flags) : ctx(spng_ctx_new(flags)) {}
  ~SpngContext() { spng_ctx_free(ctx); }
  spng_ctx* ctx;
};

// What libspng keeps of ancillary chunks (text, colour profiles), which are never shown.
constexpr std::size_t kChunkCacheLimit = 8u << 20;

Status spngFailure(int error) {
  return Status::failure(std::string("damaged: ") + spng_strerror(error));
}

// The forms the quick decoder leaves aside: palette, grey, 16-bit, interlaced, transparency key.
// They are decoded straight into the bitmap's memory as RGBA bytes, then put in pixel order.
Result<Bitmap> decodeOtherForm(std::string_view bytes, const MaxSize& max) {
  SpngContext context(kChecksumsChecked ? 0 : SPNG_CTX_IGNORE_ADLER32);
  if (!context.ctx) return Status::failure("out of memory");
  if (!kChecksumsChecked) spng_set_crc_action(context.ctx, SPNG_CRC_USE, SPNG_CRC_USE);
  spng_set_image_limits(context.ctx, max.width, max.height);
  spng_set_chunk_limits(context.ctx, bytes.size(), kChunkCacheLimit);
  spng_ihdr header{};
  if (int error = spng_set_png_buffer(context.ctx, bytes.data(), bytes.size())) {
    return spngFailure(error);
  }
  if (int error = spng_get_ihdr(context.ctx, &header)) return spngFailure(error);
  spng_trns key{};
  const bool keyed = spng_get_trns(context.ctx, &key) == 0;
  const bool opaque = !keyed && (header.color_type == SPNG_COLOR_TYPE_TRUECOLOR ||
                                 header.color_type == SPNG_COLOR_TYPE_GRAYSCALE);
  Bitmap bitmap(static_cast<int>(header.width), static_cast<int>(header.height), opaque);
  std::vector<std::uint32_t>& pixels = bitmap.pixels();
  if (int error =
          spng_decode_image(context.ctx, pixels.data(), pixels.size() * sizeof(std::uint32_t),
                            SPNG_FMT_RGBA8, SPNG_DECODE_TRNS)) {
    return spngFailure(error);
  }
  for (std::uint32_t& pixel : pixels) {
    const auto* rgba = reinterpret_cast<const unsigned char*>(&pixel);
    pixel = static_cast<std::uint32_t>(rgba[3]) << 24 | static_cast<std::uint32_t>(rgba[0]) << 16 |
            static_cast<std::uint32_t>(rgba[1]) << 8 | rgba[2];
  }
  return bitmap;
}

}  // namespace

std::string encode(const Bitmap& bitmap, int compressionLevel) {
  if (bitmap.empty()) return {};
  // The fast levels filter every row against the row above and skip the search for the best
  // filter per row, which costs more than the compression itself.
  const RowFilter filter =
      compressionLevel <= kFastCompressionLevel ? RowFilter::Up : RowFilter::Adaptive;
  return encodeTrueColour(bitmap, compressionLevel, filter);
}

Result<Bitmap> decode(std::string_view bytes, const MaxSize& max) {
  return decode(bytes, max, {});
}

Result<Bitmap> decode(std::string_view bytes, const MaxSize& max,
                      std::vector<std::uint32_t> storage) {
  TrueColourDecode quick = decodeTrueColour(bytes, max, std::move(storage));
  Result<Bitmap> decoded = Status::failure(quick.error);
  switch (quick.outcome) {
    case TrueColourDecode::Outcome::Decoded:
      decoded = std::move(quick.bitmap);
      break;
    case TrueColourDecode::Outcome::OtherForm:
      decoded = decodeOtherForm(bytes, max);
      break;
    case TrueColourDecode::Outcome::Malformed:
      break;
  }
  if (decoded) decoded->setTakenAt(readTime(bytes));
  return decoded;
}

}  // namespace png

}  // namespace kadrel

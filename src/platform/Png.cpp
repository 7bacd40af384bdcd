#include "platform/Png.h"

#include <spng.h>

#include <vector>

#include "platform/Files.h"
#include "platform/TrueColourPng.h"
#include "platform/Worker.h"

namespace kadrel {

namespace png {

namespace {

struct SpngContext {
  explicit SpngContext(int flags) : ctx(spng_ctx_new(flags)) {}
  ~SpngContext() { spng_ctx_free(ctx); }
  spng_ctx* ctx;
};

// The forms the quick decoder leaves aside: palette, grey, 16-bit, interlaced, transparency key.
std::optional<Bitmap> decodeOtherForm(std::string_view bytes) {
  SpngContext context(0);
  if (spng_set_png_buffer(context.ctx, bytes.data(), bytes.size()) != 0) return std::nullopt;
  spng_ihdr header{};
  if (spng_get_ihdr(context.ctx, &header) != 0) return std::nullopt;
  if (header.width == 0 || header.height == 0 || header.width > kMaxDimension ||
      header.height > kMaxDimension) {
    return std::nullopt;
  }
  std::size_t size = 0;
  if (spng_decoded_image_size(context.ctx, SPNG_FMT_RGBA8, &size) != 0) return std::nullopt;
  std::vector<unsigned char> rgba(size);
  if (spng_decode_image(context.ctx, rgba.data(), size, SPNG_FMT_RGBA8, SPNG_DECODE_TRNS) != 0) {
    return std::nullopt;
  }
  const bool opaque = header.color_type == SPNG_COLOR_TYPE_TRUECOLOR ||
                      header.color_type == SPNG_COLOR_TYPE_GRAYSCALE;
  Bitmap bitmap(static_cast<int>(header.width), static_cast<int>(header.height), opaque);
  const unsigned char* src = rgba.data();
  for (auto& pixel : bitmap.pixels()) {
    pixel = static_cast<std::uint32_t>(src[3]) << 24 | static_cast<std::uint32_t>(src[0]) << 16 |
            static_cast<std::uint32_t>(src[1]) << 8 | src[2];
    src += 4;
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

std::optional<Bitmap> decode(std::string_view bytes) {
  TrueColourDecode quick = decodeTrueColour(bytes);
  switch (quick.outcome) {
    case TrueColourDecode::Outcome::Decoded:
      return std::move(quick.bitmap);
    case TrueColourDecode::Outcome::OtherForm:
      return decodeOtherForm(bytes);
    case TrueColourDecode::Outcome::Malformed:
      break;
  }
  return std::nullopt;
}

}  // namespace png

PngDecoder::PngDecoder(EventLoop& loop)
    : loop_(loop), alive_(std::make_shared<bool>(true)), worker_(std::make_unique<Worker>()) {}

PngDecoder::~PngDecoder() {
  *alive_ = false;
  worker_.reset();
}

void PngDecoder::decodeFile(const std::filesystem::path& path,
                            std::function<void(DecodedImage)> done) {
  auto work = std::make_shared<BackgroundWork>(loop_);
  std::weak_ptr<bool> alive = alive_;
  worker_->run([path, done = std::move(done), work, alive]() mutable {
    DecodedImage result{path, nullptr, {}};
    const Result<std::string> bytes = Files().read(path);
    if (!bytes) {
      result.error = "Cannot read " + path.filename().string();
    } else if (auto bitmap = png::decode(*bytes)) {
      result.bitmap = std::make_shared<Bitmap>(std::move(*bitmap));
    } else {
      result.error = "Cannot decode " + path.filename().string();
    }
    work->finish([alive, done = std::move(done), result = std::move(result)]() mutable {
      if (!alive.expired() && *alive.lock()) done(std::move(result));
    });
  });
}

}  // namespace kadrel

#include "platform/Png.h"

#include <spng.h>

#include <fstream>
#include <vector>

#include "platform/Worker.h"

namespace kadrel {

namespace png {

namespace {

struct SpngContext {
  explicit SpngContext(int flags) : ctx(spng_ctx_new(flags)) {}
  ~SpngContext() { spng_ctx_free(ctx); }
  spng_ctx* ctx;
};

std::vector<unsigned char> packedRows(const Bitmap& bitmap) {
  const int channels = bitmap.opaque() ? 3 : 4;
  std::vector<unsigned char> out(static_cast<std::size_t>(bitmap.width()) * bitmap.height() *
                                 channels);
  unsigned char* dst = out.data();
  for (int y = 0; y < bitmap.height(); ++y) {
    const std::uint32_t* src = bitmap.row(y);
    for (int x = 0; x < bitmap.width(); ++x) {
      const std::uint32_t p = src[x];
      *dst++ = static_cast<unsigned char>(p >> 16);
      *dst++ = static_cast<unsigned char>(p >> 8);
      *dst++ = static_cast<unsigned char>(p);
      if (channels == 4) *dst++ = static_cast<unsigned char>(p >> 24);
    }
  }
  return out;
}

}  // namespace

std::string encode(const Bitmap& bitmap, int compressionLevel) {
  if (bitmap.empty()) return {};
  SpngContext context(SPNG_CTX_ENCODER);
  spng_set_option(context.ctx, SPNG_ENCODE_TO_BUFFER, 1);
  spng_set_option(context.ctx, SPNG_IMG_COMPRESSION_LEVEL, compressionLevel);
  // The fast levels filter every row against the row above and skip the search for the best
  // filter per row, which costs more than the compression itself.
  if (compressionLevel <= kFastCompressionLevel) {
    spng_set_option(context.ctx, SPNG_FILTER_CHOICE, SPNG_FILTER_CHOICE_UP);
  }
  spng_ihdr header{};
  header.width = static_cast<std::uint32_t>(bitmap.width());
  header.height = static_cast<std::uint32_t>(bitmap.height());
  header.bit_depth = 8;
  header.color_type = bitmap.opaque() ? SPNG_COLOR_TYPE_TRUECOLOR : SPNG_COLOR_TYPE_TRUECOLOR_ALPHA;
  spng_set_ihdr(context.ctx, &header);
  std::vector<unsigned char> rows = packedRows(bitmap);
  if (spng_encode_image(context.ctx, rows.data(), rows.size(), SPNG_FMT_PNG,
                        SPNG_ENCODE_FINALIZE) != 0) {
    return {};
  }
  std::size_t size = 0;
  int error = 0;
  void* buffer = spng_get_png_buffer(context.ctx, &size, &error);
  if (!buffer || error) return {};
  std::string bytes(static_cast<const char*>(buffer), size);
  free(buffer);
  return bytes;
}

std::optional<Bitmap> decode(std::string_view bytes) {
  SpngContext context(0);
  if (spng_set_png_buffer(context.ctx, bytes.data(), bytes.size()) != 0) return std::nullopt;
  spng_ihdr header{};
  if (spng_get_ihdr(context.ctx, &header) != 0) return std::nullopt;
  if (header.width == 0 || header.height == 0 || header.width > 16384 || header.height > 16384) {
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
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in.good() && !in.eof()) {
      result.error = "Cannot read " + path.filename().string();
    } else if (auto bitmap = png::decode(bytes)) {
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

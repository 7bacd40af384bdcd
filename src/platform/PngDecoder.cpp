#include "platform/PngDecoder.h"

#include "platform/Worker.h"

namespace kadrel {

PngDecoder::PngDecoder(EventLoop& loop, const Files& files, png::MaxSize max)
    : loop_(loop), files_(files), max_(max), worker_(std::make_unique<Worker>()) {}

// Ending the lifetime first lets the worker skip what is queued while it is joined.
PngDecoder::~PngDecoder() {
  lifetime_.end();
  worker_.reset();
}

void PngDecoder::decodeFile(const std::filesystem::path& path,
                            std::function<void(DecodedImage)> done) {
  auto work = std::make_shared<BackgroundWork>(loop_);
  const Lifetime::Watch alive = lifetime_.watch();
  worker_->run([this, path, done = std::move(done), work, alive]() mutable {
    if (!alive.alive()) return;
    DecodedImage result{path, nullptr, {}};
    const Result<std::string> bytes = files_.read(path);
    if (!bytes) {
      result.error = "Cannot read " + path.filename().string();
    } else if (Result<Bitmap> bitmap = png::decode(*bytes, max_)) {
      result.bitmap = std::make_shared<Bitmap>(std::move(bitmap).value());
    } else {
      result.error = "Cannot decode " + path.filename().string() + ": " + bitmap.error();
    }
    work->finish([alive, done = std::move(done), result = std::move(result)]() mutable {
      if (alive.alive()) done(std::move(result));
    });
  });
}

}  // namespace kadrel

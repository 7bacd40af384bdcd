#include "platform/ffmpeg/BoundedHttpReader.h"

extern "C" {
#include <libavformat/avio.h>
#include <libavutil/error.h>
#include <libavutil/mem.h>
}

#include <algorithm>
#include <cerrno>

namespace kadrel {

namespace {

constexpr int kBufferBytes = 64 << 10;

}  // namespace

int BoundedHttpReader::open(const std::string& url, const AVIOInterruptCB& interrupt, Tally& tally,
                            std::unique_ptr<BoundedHttpReader>& reader) {
  AVIOContext* http = nullptr;
  if (const int code = avio_open2(&http, url.c_str(), AVIO_FLAG_READ, &interrupt, nullptr);
      code < 0) {
    return code;
  }
  reader.reset(new BoundedHttpReader(http, tally));
  auto* buffer = static_cast<unsigned char*>(av_malloc(kBufferBytes));
  reader->bounded_ =
      buffer ? avio_alloc_context(buffer, kBufferBytes, 0, reader.get(), &read, nullptr, &size)
             : nullptr;
  if (!reader->bounded_) {
    av_free(buffer);
    reader.reset();
    return AVERROR(ENOMEM);
  }
  // It only tells its size; a stream is read as it comes.
  reader->bounded_->seekable = 0;
  return 0;
}

BoundedHttpReader::BoundedHttpReader(AVIOContext* http, Tally& tally)
    : http_(http), tally_(tally) {}

BoundedHttpReader::~BoundedHttpReader() {
  if (bounded_) {
    av_freep(&bounded_->buffer);
    avio_context_free(&bounded_);
  }
  avio_closep(&http_);
}

std::int64_t BoundedHttpReader::size(void* opaque, std::int64_t, int whence) {
  if (whence != AVSEEK_SIZE) return AVERROR(ENOSYS);
  auto& reader = *static_cast<BoundedHttpReader*>(opaque);
  // A snapshot's demuxer takes memory for the size the answer declares.
  const std::int64_t declared = avio_size(reader.http_);
  if (declared > kPictureBudgetBytes) {
    reader.refused_ = true;
    return AVERROR(EFBIG);
  }
  return declared;
}

int BoundedHttpReader::read(void* opaque, std::uint8_t* buffer, int size) {
  auto& reader = *static_cast<BoundedHttpReader*>(opaque);
  const std::int64_t left = kPictureBudgetBytes - reader.sincePicture_;
  if (left <= 0) {
    reader.refused_ = true;
    return AVERROR(EFBIG);
  }
  const int read =
      avio_read_partial(reader.http_, buffer, static_cast<int>(std::min<std::int64_t>(size, left)));
  if (read > 0) {
    reader.sincePicture_ += read;
    std::int64_t most = reader.tally_.mostBytesForOnePicture.load();
    while (
        reader.sincePicture_ > most &&
        !reader.tally_.mostBytesForOnePicture.compare_exchange_weak(most, reader.sincePicture_)) {
    }
  }
  return read == 0 ? AVERROR_EOF : read;
}

}  // namespace kadrel

#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/VideoDecoder.h"

struct AVCodecContext;
struct AVFormatContext;
struct AVFrame;
struct AVPacket;
struct SwsContext;

namespace kadrel {

// Screen Video in FLV through libavformat and FFmpeg's flashsv decoder. open() first walks the
// tag headers (without reading the pictures) to index every complete Screen Video tag, so that
// the duration is known at once, a file cut off in the middle ends at its last whole frame,
// and a seek goes straight to the tag of the frame asked for (every frame is a key frame).
class FfmpegVideoDecoder : public VideoDecoder {
 public:
  FfmpegVideoDecoder();
  ~FfmpegVideoDecoder() override;
  FfmpegVideoDecoder(const FfmpegVideoDecoder&) = delete;
  FfmpegVideoDecoder& operator=(const FfmpegVideoDecoder&) = delete;

  Status open(const std::filesystem::path& path) override;
  const std::vector<double>& frameTimes() const override { return times_; }
  double durationSeconds() const override { return duration_; }
  Result<std::optional<VideoFrame>> next() override;
  Status seek(double seconds) override;

 private:
  struct Tag {
    std::uint32_t timestampMs;
    std::int64_t position;
  };

  Status indexTags();
  Status openDemuxer();
  Status fail(const std::string& problem) const;
  Result<BitmapPtr> decode(AVPacket& packet);
  std::shared_ptr<Bitmap> unusedBitmap(int width, int height);

  std::filesystem::path path_;
  std::vector<Tag> tags_;
  std::vector<double> times_;
  double duration_ = 0;
  std::size_t next_ = 0;
  int videoStream_ = -1;
  AVFormatContext* format_ = nullptr;
  AVCodecContext* codec_ = nullptr;
  AVPacket* packet_ = nullptr;
  AVFrame* frame_ = nullptr;
  SwsContext* converter_ = nullptr;
  // The bitmaps handed out so far, at most kKeptBitmaps: one that nobody else holds any more is
  // written again, so that playing needs no new picture memory (a player holds a few frames).
  static constexpr std::size_t kKeptBitmaps = 6;
  std::vector<std::shared_ptr<Bitmap>> bitmaps_;
  std::size_t nextReplaced_ = 0;
};

}  // namespace kadrel

#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/VideoEncoder.h"

struct AVCodecContext;
struct AVFormatContext;
struct AVFrame;
struct AVPacket;
struct AVStream;
struct SwsContext;

namespace kadrel {

// H.264 in MP4 through libavcodec's libx264 encoder and libavformat's MP4 muxer with the index
// moved to the front. libswscale converts the pictures to studio-range 4:2:0 with the BT.601
// matrix, which the stream says in its colour tags, so that players pick the same one.
class FfmpegH264Encoder : public VideoEncoder {
 public:
  FfmpegH264Encoder();
  ~FfmpegH264Encoder() override;
  FfmpegH264Encoder(const FfmpegH264Encoder&) = delete;
  FfmpegH264Encoder& operator=(const FfmpegH264Encoder&) = delete;

  Status open(const std::filesystem::path& file, int width, int height, double frameRate,
              const H264Settings& settings) override;
  Status add(const Bitmap& frame) override;
  Status finish() override;

 private:
  Status openCodec(double frameRate, const H264Settings& settings);
  Status openFile();
  // Sends frame (null: the end) and writes every packet the encoder has ready.
  Status encode(const AVFrame* frame);
  Status fail(const std::string& problem) const;
  // The picture at the coded size: frame itself when it has that size, else a padded copy.
  const std::uint32_t* codedPixels(const Bitmap& frame);

  std::filesystem::path file_;
  int width_ = 0;
  int height_ = 0;
  std::int64_t next_ = 0;
  std::vector<std::uint32_t> canvas_;
  AVFormatContext* format_ = nullptr;
  AVCodecContext* codec_ = nullptr;
  AVStream* stream_ = nullptr;
  AVFrame* frame_ = nullptr;
  AVPacket* packet_ = nullptr;
  SwsContext* converter_ = nullptr;
};

}  // namespace kadrel

// The entry points of the video plugin, the only symbols it exports (VideoPlugin.map).
#include "platform/VideoDecoderPlugin.h"
#include "platform/VideoEncoderPlugin.h"
#include "platform/ffmpeg/FfmpegH264Encoder.h"
#include "platform/ffmpeg/FfmpegVideoDecoder.h"

extern "C" kadrel::VideoDecoder* kadrel_make_video_decoder() {
  return new kadrel::FfmpegVideoDecoder();
}

extern "C" kadrel::VideoEncoder* kadrel_make_video_encoder() {
  return new kadrel::FfmpegH264Encoder();
}

// The entry point of the video plugin, the only symbol it exports (VideoPlugin.map).
#include "platform/VideoDecoderPlugin.h"
#include "platform/ffmpeg/FfmpegVideoDecoder.h"

extern "C" kadrel::VideoDecoder* kadrel_make_video_decoder() {
  return new kadrel::FfmpegVideoDecoder();
}

#include "platform/VideoPlayerFactory.h"

#include "platform/DecodingVideoPlayer.h"
#include "platform/VideoDecoderPlugin.h"

namespace kadrel {

std::unique_ptr<VideoPlayer> makeVideoPlayer(EventLoop& loop) {
  return std::make_unique<DecodingVideoPlayer>(
      loop, [](const std::filesystem::path& path) { return VideoDecoderPlugin::open(path); });
}

}  // namespace kadrel

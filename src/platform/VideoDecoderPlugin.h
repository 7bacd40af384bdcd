#pragma once

#include <filesystem>
#include <memory>
#include <vector>

#include "format/Result.h"
#include "platform/PluginLibrary.h"
#include "platform/Translation.h"
#include "platform/VideoDecoder.h"

// The one function a video plugin exports: a new, unopened decoder. The caller owns it and
// deletes it through its virtual destructor.
extern "C" kadrel::VideoDecoder* kadrel_make_video_decoder();

namespace kadrel {

// FLV videos are decoded by a shared module of their own (FFmpeg is large), loaded when a
// video is first opened. Any thread; loading and opening block, so players do it on their
// worker.
class VideoDecoderPlugin {
 public:
  static constexpr PluginKind kKind{
      "kadrel-video-ffmpeg.so", "kadrel_make_video_decoder",
      trMark("The video plugin {1} cannot be loaded: {2}"),
      trMark("{1} is no video plugin of this version"),
      trMark(
          "Video playback is not installed: no {1} in {2} (set KADREL_PLUGIN_DIR to its folder)")};

  // A decoder that has opened the file at path, or the reason there is none: the plugin is
  // missing, or the file cannot be played.
  static Result<std::unique_ptr<VideoDecoder>> open(
      const std::filesystem::path& path,
      const std::vector<std::filesystem::path>& folders = PluginLibrary::searchFolders()) {
    Result<void*> entry = PluginLibrary::entry(kKind, folders);
    if (!entry) return entry.status();
    std::unique_ptr<VideoDecoder> decoder(
        reinterpret_cast<decltype(&kadrel_make_video_decoder)>(*entry)());
    if (Status opened = decoder->open(path); !opened) return opened;
    return decoder;
  }
};

}  // namespace kadrel

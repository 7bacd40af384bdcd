#pragma once

#include <filesystem>
#include <memory>
#include <vector>

#include "format/Result.h"
#include "platform/PluginLibrary.h"
#include "platform/Translation.h"
#include "platform/VideoDecoderPlugin.h"
#include "platform/VideoEncoder.h"

// The video plugin's second entry point: a new, unopened MP4 encoder. The caller owns it and
// deletes it through its virtual destructor.
extern "C" kadrel::VideoEncoder* kadrel_make_video_encoder();

namespace kadrel {

// MP4 videos are coded by the video plugin (FFmpeg is large), loaded when the first MP4 is
// made. Any thread; loading blocks, so writers do it on their worker.
class VideoEncoderPlugin {
 public:
  static constexpr PluginKind kKind{
      VideoDecoderPlugin::kKind.fileName, "kadrel_make_video_encoder",
      trMark("The video plugin {1} cannot be loaded: {2}"),
      trMark("{1} is no video plugin of this version"),
      trMark("MP4 export is not installed: no {1} in {2} (set KADREL_PLUGIN_DIR to its folder)")};

  // A new encoder, or why there is none (the plugin is missing).
  static Result<std::unique_ptr<VideoEncoder>> make(
      const std::vector<std::filesystem::path>& folders = PluginLibrary::searchFolders()) {
    Result<void*> entry = PluginLibrary::entry(kKind, folders);
    if (!entry) return entry.status();
    return std::unique_ptr<VideoEncoder>(
        reinterpret_cast<decltype(&kadrel_make_video_encoder)>(*entry)());
  }
};

}  // namespace kadrel

#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <vector>

#include "cli/Command.h"
#include "platform/Png.h"
#include "platform/RealtimeLoop.h"
#include "platform/Status.h"

namespace kadrel::cli {

// One render of PNG files into an FLV on its own loop. Several decoders, each on its own thread,
// read the next frames while the current one is being compressed; their pictures are coded in
// frame order whatever order they arrive in. The file counts as done only once the writer's
// completion notice says every byte reached storage. On any failure the incomplete video is
// deleted.
class RenderJob {
 public:
  struct Options {
    std::vector<std::filesystem::path> frames;
    std::filesystem::path output;
    double fps = 30;
  };

  RenderJob(Options options, Console& console);

  // Blocks until the video is complete or the render failed.
  Status run();

 private:
  void decodeAhead();
  void onDecoded(std::size_t index, DecodedImage image);
  void codeFrame(const DecodedImage& image);
  Status startVideo(const Bitmap& first);
  Status checkSize(const Bitmap& frame, std::size_t number) const;
  void showProgress(std::size_t number);
  void finish(Status status);
  void fail(Status status);

  Options options_;
  Console& console_;
  RealtimeLoop loop_;
  std::vector<std::unique_ptr<PngDecoder>> decoders_;
  // Pictures that arrived before their turn, by frame index.
  std::map<std::size_t, DecodedImage> arrived_;
  std::size_t requested_ = 0;
  std::size_t coded_ = 0;
  int width_ = 0;
  int height_ = 0;
  bool failed_ = false;
  Status result_;
};

}  // namespace kadrel::cli

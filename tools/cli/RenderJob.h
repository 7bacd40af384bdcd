#pragma once

#include <filesystem>
#include <vector>

#include "cli/Command.h"
#include "platform/Png.h"
#include "platform/RealtimeLoop.h"
#include "platform/Status.h"

namespace kadrel::cli {

// One render of PNG files into an FLV on its own loop: frame k + 1 is decoded on the decoder's
// thread while frame k is being compressed, and the file counts as done only once the writer's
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
  void decodeNext();
  void onDecoded(DecodedImage image);
  Status startVideo(const Bitmap& first);
  Status checkSize(const Bitmap& frame, std::size_t number) const;
  void showProgress(std::size_t number);
  void finish(Status status);
  void fail(Status status);

  Options options_;
  Console& console_;
  RealtimeLoop loop_;
  PngDecoder decoder_;
  std::size_t requested_ = 0;
  std::size_t decoded_ = 0;
  int width_ = 0;
  int height_ = 0;
  bool failed_ = false;
  Status result_;
};

}  // namespace kadrel::cli

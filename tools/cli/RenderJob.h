#pragma once

#include <filesystem>
#include <vector>

#include "cli/Command.h"
#include "format/Status.h"
#include "platform/Files.h"
#include "platform/RealtimeLoop.h"
#include "platform/VideoEncoder.h"
#include "platform/WorkerPool.h"
#include "video/Mp4Writer.h"
#include "video/PngSequenceWriter.h"
#include "video/RenderPipeline.h"
#include "video/SimpleFlvWriter.h"
#include "video/TimeStamp.h"

namespace kadrel::cli {

// One render of PNG files into an FLV, an MP4 or a folder of PNG frames on its own loop, through
// the render pipeline the app uses: frames decoded ahead within a memory budget, coded in frame
// order, the output under its name only once every byte reached storage. A frame of another
// size than the first is padded or cut as the writer does, with one warning naming the first
// such frame. On failure nothing is left behind and an earlier file of the output's name is
// untouched. A deflickered render reads each frame once while the budget holds its window of
// frames. A stamped render burns into each frame the time it was taken (or its file's date,
// which it says once).
class RenderJob {
 public:
  enum class Format { Flv, Mp4, PngSequence };

  struct Options {
    std::vector<std::filesystem::path> frames;
    std::filesystem::path output;
    Format format = Format::Flv;
    double fps = 30;
    // The thread budget, 0 for one per available CPU, and the zlib level.
    int workers = 0;
    int level = SimpleFlvWriter::defaultCompressionLevel;
    H264Settings h264;
    // Frames in the rolling mean of the deflicker; 0 for none.
    int deflickerWindow = 0;
    // The strftime format of the time burnt into every frame, empty for none, and its corner.
    std::string stamp;
    TimeStamp::Corner stampCorner = TimeStamp::Corner::BottomRight;
  };

  RenderJob(Options options, Console& console);

  // Blocks until the output is complete or the render failed.
  Status run();

 private:
  void render();
  RenderPipeline::Listener listener();
  void noteFirstFrame(const Bitmap& first);
  void warnUndated(std::size_t number, const std::filesystem::path& file);
  void warnOfSize(std::size_t number, const std::filesystem::path& file, const Bitmap& frame);
  void showProgress(std::size_t number);
  void finish(Status status);

  Options options_;
  Console& console_;
  RealtimeLoop loop_;
  Files files_;
  // The job's threads: the writer and the pipeline share them.
  WorkerPool workers_;
  SimpleFlvWriter writer_;
  Mp4Writer mp4Writer_;
  PngSequenceWriter sequenceWriter_;
  RenderPipeline pipeline_;
  int width_ = 0;
  int height_ = 0;
  Status result_;
};

}  // namespace kadrel::cli

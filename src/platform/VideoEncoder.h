#pragma once

#include <filesystem>
#include <string>

#include "format/Bitmap.h"
#include "format/Status.h"

namespace kadrel {

// How an H.264 video is coded: the constant rate factor (0 lossless to 51 smallest) and the
// encoder's speed preset, handed to it as given.
struct H264Settings {
  static constexpr int kMinCrf = 0;
  static constexpr int kMaxCrf = 51;
  static constexpr int kDefaultCrf = 20;
  static constexpr const char* kDefaultPreset = "medium";

  int crf = kDefaultCrf;
  std::string preset = kDefaultPreset;
  // The encoder's threads; 0 lets it choose from the CPUs the process may use.
  int threads = 0;
};

// Codes pictures into an MP4 file (H.264, 4:2:0, the index at the front so that a browser plays
// it while it loads). Made, used and destroyed on one worker thread; every call blocks.
class VideoEncoder {
 public:
  virtual ~VideoEncoder() = default;

  // 4:2:0 needs even sides: an odd width or height gains one black column or row.
  static int codedSide(int side) { return side + side % 2; }

  // Creates file and starts a video of width x height pictures at frameRate. A failure (an
  // unknown preset, a file that cannot be made) says what to change; nothing is then written.
  virtual Status open(const std::filesystem::path& file, int width, int height, double frameRate,
                      const H264Settings& settings) = 0;
  // Codes the next picture: pixels outside frame are black, a larger frame is cut to its
  // top-left part.
  virtual Status add(const Bitmap& frame) = 0;
  // Codes what the encoder holds back, completes the file, flushes it to storage and closes it.
  virtual Status finish() = 0;
};

}  // namespace kadrel

#pragma once

#include <filesystem>
#include <optional>
#include <vector>

#include "format/Bitmap.h"
#include "format/Result.h"
#include "format/Status.h"

namespace kadrel {

// One decoded picture and the time at which it is shown.
struct VideoFrame {
  BitmapPtr bitmap;
  double timeSeconds = 0;
};

// Reads the pictures of one video file in order. Made, used and destroyed on one thread (a
// player's worker or a command-line tool); every call blocks.
class VideoDecoder {
 public:
  virtual ~VideoDecoder() = default;

  // Opens the file once. A failure names the file and says what is wrong with it; the
  // decoder is then of no further use.
  virtual Status open(const std::filesystem::path& path) = 0;
  // After open: the times of the frames in file order, and the seconds to the end of the last
  // one that decodes (a file cut off in the middle holds fewer frames than it announces).
  virtual const std::vector<double>& frameTimes() const = 0;
  virtual double durationSeconds() const = 0;
  // The next frame; nothing after the last. A failure names the frame that does not decode.
  virtual Result<std::optional<VideoFrame>> next() = 0;
  // Makes next() give the frame on screen at seconds: the last one whose time is not after
  // it, or the first frame for an earlier time.
  virtual Status seek(double seconds) = 0;
};

}  // namespace kadrel

#pragma once

#include <filesystem>
#include <functional>
#include <memory>

#include "format/Bitmap.h"
#include "format/Status.h"
#include "platform/EventLoop.h"

namespace kadrel {

// Where a render's frames go: a video file or a folder of pictures the user keeps. For each
// output the calls are createFile once, saveFrame once per frame, then closeFile or discardFile
// once. Every call comes from the loop thread and none of them waits: the coding and writing
// run in the background, in the order given, and their results come back on the loop. The
// output appears under its name only once complete; a discarded or failed one leaves nothing
// and any earlier output of that name untouched.
class VideoWriter {
 public:
  virtual ~VideoWriter() = default;

  // Starts output for pictures of width x height at frameRate; duration in seconds, 0 or less
  // when unknown. A refusal here means nothing was made; a later failure shows in the results
  // of saveFrame and closeFile.
  virtual Status createFile(EventLoop& loop, const std::filesystem::path& output, int width,
                            int height, double frameRate, double duration) = 0;
  // Pixels outside frame are black, a larger frame is cut to its top-left part. saved(result)
  // runs on the loop once the frame is taken in; a failed result ends the output's use.
  virtual Status saveFrame(std::shared_ptr<const Bitmap> frame,
                           std::function<void(Status)> saved) = 0;
  // whenClosed(result) runs on the loop once the output is complete under its name.
  virtual Status closeFile(std::function<void(Status)> whenClosed) = 0;
  // Abandons the output; whenGone(result) runs on the loop once its partial files are gone.
  virtual Status discardFile(std::function<void(Status)> whenGone) = 0;
  virtual bool isOpen() const = 0;
};

}  // namespace kadrel

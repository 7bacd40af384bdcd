#pragma once

#include <cstddef>
#include <vector>

#include "platform/Bitmap.h"

namespace kadrel {

// How bright one frame is, in linear light.
struct FrameLight {
  // The mean relative luminance of a regular sample of its pixels, 0 (black) to 1 (white).
  double meanLuminance = 0;
  // The highest channel level below 255 in the frame, 0 when there is none: how far the frame
  // can be brightened before a pixel clips that did not.
  int brightestUnclipped = 0;
};

// Evens out the brightness of a sequence whose exposure flickers: each frame is scaled in
// linear light so that its mean luminance becomes the mean of those of the window of frames
// around it, never so far that a pixel clips that did not. Made once from every frame's light;
// apply is then safe to call from several threads at once.
class Deflicker {
 public:
  static constexpr int kDefaultWindow = 15;

  static FrameLight measure(const Bitmap& frame);
  // window: how many frames the rolling mean spans, centred on the frame and shifted inwards at
  // the ends of the sequence, so that each frame has as many neighbours as there are.
  Deflicker(const std::vector<FrameLight>& frames, int window);

  // What frame index is multiplied by, in linear light.
  double gain(std::size_t index) const { return gains_.at(index); }
  void apply(std::size_t index, Bitmap& frame) const;

 private:
  std::vector<double> gains_;
};

}  // namespace kadrel

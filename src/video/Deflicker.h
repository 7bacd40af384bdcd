#pragma once

#include <cstddef>
#include <vector>

#include "format/Bitmap.h"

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
// around it, never so far that a pixel clips that did not. The lights come in frame order, and
// each frame's gain is known as soon as the last light of its window is, so that a render can
// scale frames while it still reads later ones. One thread at a time; measure and apply are
// safe on any thread.
class Deflicker {
 public:
  static constexpr int kDefaultWindow = 15;

  static FrameLight measure(const Bitmap& frame);
  // Scales frame in linear light by gain.
  static void apply(double gain, Bitmap& frame);

  // frames: how many the sequence has. window: how many frames the rolling mean spans, centred
  // on the frame and shifted inwards at the ends of the sequence, so that each frame has as
  // many neighbours as there are.
  Deflicker(std::size_t frames, int window);
  // Every frame's light at once.
  Deflicker(const std::vector<FrameLight>& frames, int window);

  // The light of the next frame.
  void add(const FrameLight& light);
  // How many lights it has.
  std::size_t added() const { return lights_.size(); }
  // One past the last frame whose light the gain of frame index needs.
  std::size_t windowEnd(std::size_t index) const;
  // The gains of frames 0 to known() - 1 are known.
  std::size_t known() const { return gains_.size(); }
  // What frame index is multiplied by, in linear light.
  double gain(std::size_t index) const { return gains_.at(index); }

 private:
  std::size_t windowStart(std::size_t index) const;

  std::size_t count_;
  std::size_t span_;
  std::vector<FrameLight> lights_;
  // sums_[k]: the sum of the mean luminances of frames 0 to k - 1.
  std::vector<double> sums_{0};
  std::vector<double> gains_;
};

}  // namespace kadrel

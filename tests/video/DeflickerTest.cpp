#include <gtest/gtest.h>

#include <vector>

#include "video/Deflicker.h"

namespace kadrel {
namespace {

std::vector<FrameLight> lights(const std::vector<double>& means) {
  std::vector<FrameLight> frames;
  for (double mean : means) frames.push_back({mean, 0});
  return frames;
}

// The rolling mean spans `window` frames around each one, shifted inwards at the ends; a black
// frame has nothing to scale.
TEST(Deflicker, GainsFollowTheMeanOfTheWindowAroundEachFrame) {
  struct Case {
    const char* what;
    std::vector<double> means;
    int window;
    std::vector<double> gains;
  };
  for (const Case& c : {
           Case{"window wider than the sequence", {0.1, 0.2, 0.3}, 15, {2, 1, 0.2 / 0.3}},
           Case{"steady frames", {0.4, 0.4, 0.4, 0.4}, 3, {1, 1, 1, 1}},
           // Frame 0's window is frames 0-2, frame 3's is 1-3.
           Case{"ends shifted inwards", {0.1, 0.2, 0.3, 0.4}, 3, {2, 1, 0.3 / 0.3, 0.3 / 0.4}},
           Case{"a black frame", {0.2, 0, 0.4}, 3, {1, 1, 0.5}},
       }) {
    SCOPED_TRACE(c.what);
    const Deflicker deflicker(lights(c.means), c.window);
    for (std::size_t k = 0; k < c.gains.size(); ++k) {
      EXPECT_NEAR(deflicker.gain(k), c.gains[k], 1e-9) << "frame " << k;
    }
  }
}

TEST(Deflicker, MeasuresLinearLightAndTheBrightestLevelBelowTheTop) {
  // The one level below the top sits where no sample of the mean falls; the cap sees it.
  Bitmap frame(2, 2, true, 0xFFFFFFFF);
  frame.setPixel(1, 1, 0xFF7F7F7F);
  EXPECT_EQ(Deflicker::measure(frame).brightestUnclipped, 0x7F);
  EXPECT_EQ(Deflicker::measure(Bitmap(2, 2, true, 0xFFFFFFFF)).brightestUnclipped, 0);
  // sRGB level 188 is half the light of white.
  EXPECT_NEAR(Deflicker::measure(Bitmap(4, 4, true, 0xFFBCBCBC)).meanLuminance, 0.5, 0.003);
}

}  // namespace
}  // namespace kadrel

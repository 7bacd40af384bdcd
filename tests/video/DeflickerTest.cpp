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

// Lights come one by one; a frame's gain is known once the last light of its window is.
TEST(Deflicker, EachGainIsKnownAsSoonAsItsWindowIsComplete) {
  struct Case {
    const char* what;
    std::size_t frames;
    int window;
    std::vector<std::size_t> known;  // after each light
  };
  for (const Case& c : {
           Case{"odd window", 6, 3, {0, 0, 2, 3, 4, 6}},
           // Frames 0 to 2 share the window 0-3, frames 4 and 5 the window 2-5.
           Case{"even window", 6, 4, {0, 0, 0, 3, 4, 6}},
           Case{"window wider than the sequence", 3, 15, {0, 0, 3}},
           Case{"window of one", 3, 1, {1, 2, 3}},
       }) {
    SCOPED_TRACE(c.what);
    Deflicker deflicker(c.frames, c.window);
    EXPECT_EQ(deflicker.known(), 0u);
    std::vector<std::size_t> known;
    for (std::size_t k = 0; k < c.frames; ++k) {
      deflicker.add({0.1 * static_cast<double>(k + 1), 0});
      known.push_back(deflicker.known());
    }
    EXPECT_EQ(known, c.known);
  }
  Deflicker deflicker(4, 3);
  for (double mean : {0.1, 0.2, 0.3, 0.4}) deflicker.add({mean, 0});
  EXPECT_NEAR(deflicker.gain(0), 2, 1e-12);
  EXPECT_NEAR(deflicker.gain(3), 0.3 / 0.4, 1e-12);
}

// Every pixel counts, those after the last group of four too; alpha never does.
TEST(Deflicker, TheBrightestLevelBelowTheTopIsLookedForInEveryPixelButNotInAlpha) {
  struct Case {
    const char* what;
    int width;
    int x;
    std::uint32_t pixel;
    int brightest;
  };
  for (const Case& c :
       {Case{"among the first four", 7, 1, 0xFFFF20FF, 0x20},
        Case{"after the last four", 7, 6, 0xFF30FFFF, 0x30}, Case{"red", 9, 8, 0xFF41FFFF, 0x41},
        Case{"alpha below the top", 8, 2, 0x40FFFFFF, 0},
        Case{"alpha and a level", 8, 5, 0x7FFFFF12, 0x12}}) {
    SCOPED_TRACE(c.what);
    Bitmap frame(c.width, 1, true, 0xFFFFFFFF);
    frame.setPixel(c.x, 0, c.pixel);
    EXPECT_EQ(Deflicker::measure(frame).brightestUnclipped, c.brightest);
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

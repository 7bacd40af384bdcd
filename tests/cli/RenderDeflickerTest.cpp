/*
 * Checks render --deflicker against a straightforward calculation that has all the frames in
 * memory. The fixture writes flickering PNG frames to disk and keeps the same pictures as bitmaps;
 * evenedWholly then measures every light first and scales afterwards. The command must give the
 * same pixels as a PNG sequence and the same coded video tags as an FLV, also when the window is
 * larger than the decoded frames it may hold. A second test damages one frame inside the window
 * and expects an error and no output.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "CliRun.h"
#include "format/Png.h"
#include "platform/Files.h"
#include "video/Deflicker.h"
#include "video/FlvReader.h"
#include "video/FlvTestFiles.h"

namespace kadrel::cli {
namespace {

using kadrel::testing::TempFolder;
using kadrel::testing::tileFrame;
using kadrel::testing::writeVideo;

// Tiles whose exposure wanders from frame to frame, with a clipped pixel.
Bitmap flickeringFrame(int width, int height, int k) {
  // Stays between 160 and 255 and jumps about: 160, 197, 234 and 175 for k from 0 to 3. As it
  // never exceeds 255, the scaling below can only darken a channel and cannot overflow into the
  // next one.
  const std::uint32_t exposure = 160 + (k * 37) % 96;
  Bitmap frame = tileFrame(width, height, 4, k % 3);
  for (std::uint32_t& pixel : frame.pixels()) {
    // Starts from opaque black and puts in the three colour channels one by one. The division
    // truncates: a channel of 200 at exposure 160 becomes 32000 / 255 = 125.
    std::uint32_t scaled = 0xFF000000;
    for (int shift : {0, 8, 16}) scaled |= ((pixel >> shift & 0xFF) * exposure / 255) << shift;
    pixel = scaled;
  }
  // Set after the scaling, so that this pixel is full white at any exposure.
  frame.setPixel(0, 0, 0xFFFFFFFF);
  return frame;
}

// The video tags of an FLV, in order.
std::vector<std::string> videoTags(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  FlvReader reader(in);
  // EXPECT rather than ASSERT, because ASSERT returns without a value and so cannot be used in a
  // function that returns one.
  EXPECT_TRUE(reader.readHeader().ok());
  std::vector<std::string> tags;
  while (auto tag = reader.next()) {
    if (tag->type == 9) tags.push_back(tag->data);
  }
  // The loop ends both at the end of the file and at a tag that cannot be read; the status tells
  // the two apart, so a damaged file does not pass as a short one.
  EXPECT_TRUE(reader.status().ok()) << reader.status().error();
  return tags;
}

// Keeps the frames on disk and the bitmaps in originals in step: originals[k] is the picture in
// the file numbered k + 1.
class RenderDeflickerTest : public ::testing::Test {
 protected:
  void writeFrames(int count, int width, int height) {
    // A test calls this once for each case, and bitmaps of the case before would shift every
    // index.
    originals.clear();
    for (int k = 0; k < count; ++k) {
      originals.push_back(flickeringFrame(width, height, k));
      ASSERT_TRUE(files.write(frame(k + 1), png::encode(originals.back())).ok());
    }
  }
  std::filesystem::path frame(int number) const {
    return frames / ("capturedFrame" + std::to_string(number) + ".png");
  }
  // The frames as scaled with every frame's light known beforehand.
  std::vector<Bitmap> evenedWholly(int window) const {
    // Works in two passes, since the gain of a frame depends on the lights of its neighbours,
    // later ones included. The gains are applied to a copy, so originals stays as written to disk.
    std::vector<FrameLight> lights;
    for (const Bitmap& original : originals) lights.push_back(Deflicker::measure(original));
    const Deflicker deflicker(lights, window);
    std::vector<Bitmap> evened = originals;
    for (std::size_t k = 0; k < evened.size(); ++k) Deflicker::apply(deflicker.gain(k), evened[k]);
    return evened;
  }

  Files files;
  TempFolder folder;
  // Built from folder, so it must be declared after it: members are initialised in the order of
  // their declaration.
  std::filesystem::path frames = folder / "frames";
  std::vector<Bitmap> originals;
};

// Frames of 3 MiB: the decode budget holds 21 of them, so a window of 24 reads the last three
// of the first window once for their light and once more for their picture.
TEST_F(RenderDeflickerTest, EachFrameIsScaledAsIfEveryLightWereKnownBeforehand) {
  struct Case {
    const char* what;
    int frames;
    int width;
    int height;
    int window;
  };
  // The last case needs more than 24 frames for the window to move on from its first position, and
  // 1024 x 768 x 4 bytes for each frame to take 3 MiB.
  for (const Case& c : {Case{"window inside the sequence", 40, 24, 16, 7},
                        Case{"sequence shorter than the window", 5, 24, 16, 15},
                        Case{"window of two", 6, 24, 16, 2},
                        Case{"window beyond the decode budget", 26, 1024, 768, 24}}) {
    SCOPED_TRACE(c.what);
    writeFrames(c.frames, c.width, c.height);
    const std::vector<Bitmap> expected = evenedWholly(c.window);
    const std::string window = "--deflicker=" + std::to_string(c.window);

    const auto sequence = folder / (std::string(c.what) + " frames");
    const CliRun asFrames = runInProcess({"render", "--format", "png-sequence", window, "--out",
                                          sequence.string(), frames.string()});
    ASSERT_EQ(asFrames.status, 0) << asFrames.err;
    for (int k = 0; k < c.frames; ++k) {
      const auto bytes = files.read(sequence / ("capturedFrame" + std::to_string(k + 1) + ".png"));
      ASSERT_TRUE(bytes.ok());
      const auto decoded = png::decode(*bytes);
      ASSERT_TRUE(decoded.ok());
      // Compared with == inside ASSERT_TRUE, so that a failure names the frame instead of printing
      // pixel values.
      ASSERT_TRUE(decoded->pixels() == expected[k].pixels()) << "frame " << k + 1;
    }

    const auto video = folder / (std::string(c.what) + ".flv");
    const CliRun asVideo =
        runInProcess({"render", window, "--out", video.string(), "--fps", "30", frames.string()});
    ASSERT_EQ(asVideo.status, 0) << asVideo.err;
    // The reference is coded from the expected bitmaps at the same size and rate. Comparing only
    // video tags leaves out the file header and the tags of other types.
    const auto reference = folder / "reference.flv";
    ASSERT_TRUE(writeVideo(reference, expected, c.width, c.height, 30).ok());
    const auto tags = videoTags(video);
    EXPECT_EQ(tags.size(), static_cast<std::size_t>(c.frames));
    EXPECT_TRUE(tags == videoTags(reference));
    // The next case may be shorter, as 5 frames follow 40, and the leftover files would still be
    // in the folder that is rendered.
    std::filesystem::remove_all(frames);
  }
}

// The frames before it wait for its light, which never comes: the render ends with its
// message, whether it was read for its picture or only for its light.
TEST_F(RenderDeflickerTest, AFrameThatCannotBeReadInsideAWindowFailsTheRenderAndLeavesNothing) {
  struct Case {
    const char* what;
    int width;
    int height;
    int bad;
  };
  // All 24 small frames fit in the decode budget, so frame 9 is decoded for its picture. Of the
  // large ones only 21 fit, so frame 23 is first reached when only its light is wanted.
  for (const Case& c :
       {Case{"read for its picture", 24, 16, 9}, Case{"read for its light only", 1024, 768, 23}}) {
    SCOPED_TRACE(c.what);
    writeFrames(24, c.width, c.height);
    ASSERT_TRUE(files.write(frame(c.bad), "not a picture").ok());
    for (const char* format : {"flv", "png-sequence"}) {
      const auto output = folder / "out";
      const CliRun render = runInProcess({"render", "--format", format, "--deflicker=24", "--out",
                                          output.string(), frames.string()});
      EXPECT_EQ(render.status, 1) << format;
      EXPECT_NE(render.err.find("Cannot read frame " + std::to_string(c.bad) + " (" +
                                frame(c.bad).string() + ")"),
                std::string::npos)
          << render.err;
      // The whole folder is listed, so a partial file under some other name would be noticed too.
      // It also lets the next format use the same output name.
      EXPECT_EQ(namesIn(folder.path()), std::vector<std::string>{"frames"}) << format;
    }
    std::filesystem::remove_all(frames);
  }
}

}  // namespace
}  // namespace kadrel::cli

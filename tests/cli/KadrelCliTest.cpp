#include <gtest/gtest.h>

#include "CliRun.h"
#include "cli/Cli.h"
#include "cli/FrameList.h"
#include "platform/Files.h"
#include "platform/Png.h"
#include "video/FlvTestFiles.h"

namespace kadrel::cli {
namespace {

using kadrel::testing::patternFrame;
using kadrel::testing::quoted;
using kadrel::testing::runCommand;
using kadrel::testing::TempFolder;

const std::string program = KADREL_BINARY_DIR "/tools/kadrel-cli";

std::string bgr(const Bitmap& frame) {
  std::string out;
  for (std::uint32_t p : frame.pixels()) {
    out += {static_cast<char>(p), static_cast<char>(p >> 8), static_cast<char>(p >> 16)};
  }
  return out;
}

class KadrelCliTest : public ::testing::Test {
 protected:
  // Frames capturedFrame1 to capturedFrameN of one size, frame k drawn with seed k.
  void writeFrames(int count, int width, int height) {
    for (int k = 1; k <= count; ++k)
      writeFrame("capturedFrame" + std::to_string(k) + ".png", width, height, k);
  }
  void writeFrame(const std::string& name, int width, int height, int seed) {
    ASSERT_TRUE(files.write(frames / name, png::encode(patternFrame(width, height, seed))).ok());
  }

  Files files;
  TempFolder folder;
  std::filesystem::path frames = folder / "frames";
};

TEST(NaturalOrder, NumbersInNamesCompareByValue) {
  struct Case {
    const char* a;
    const char* b;
    bool less;
  };
  for (const Case& c :
       {Case{"capturedFrame2.png", "capturedFrame10.png", true},
        Case{"capturedFrame10.png", "capturedFrame2.png", false}, Case{"frame9", "frame10", true},
        Case{"a", "b", true}, Case{"frame1x", "frame1y", true}, Case{"frame", "frame1", true},
        Case{"frame007", "frame10", true}, Case{"same", "same", false},
        Case{"shot2_10", "shot2_9", false}}) {
    EXPECT_EQ(naturalLess(c.a, c.b), c.less) << c.a << " < " << c.b;
  }
}

TEST_F(KadrelCliTest, FolderFramesComeInNaturalOrderAndOtherFilesAreSkipped) {
  writeFrames(12, 8, 8);
  ASSERT_TRUE(files.write(frames / "notes.txt", "x").ok());
  Status error;
  const auto list = collectFrames({frames.string()}, error);
  ASSERT_TRUE(error.ok());
  ASSERT_EQ(list.size(), 12u);
  for (int k = 1; k <= 12; ++k) {
    EXPECT_EQ(list[k - 1].filename(), "capturedFrame" + std::to_string(k) + ".png");
  }
  collectFrames({(folder / "nowhere").string()}, error);
  EXPECT_NE(error.error().find("nowhere"), std::string::npos);
}

TEST_F(KadrelCliTest, RendersAFolderThatFfmpegPlaysInNaturalOrder) {
  writeFrames(11, 40, 30);
  const auto video = folder / "out.flv";
  const auto result = runCommand(program + " render --fps 10 --workers 3 --out " + quoted(video) +
                                 " " + quoted(frames) + " 2>&1");
  ASSERT_EQ(result.exitStatus, 0) << result.output;
  EXPECT_EQ(result.output.find('\r'), std::string::npos) << "no progress line off a terminal";
  std::string expected;
  for (int k = 1; k <= 11; ++k) expected += bgr(patternFrame(40, 30, k));
  const auto decoded =
      runCommand("ffmpeg -v error -i " + quoted(video) + " -f rawvideo -pix_fmt bgr24 -");
  EXPECT_TRUE(decoded.output == expected);

  const CliRun info = runInProcess({"info", video.string()});
  EXPECT_EQ(info.status, 0);
  EXPECT_NE(info.out.find("Size: 40 x 30"), std::string::npos) << info.out;
  EXPECT_NE(info.out.find("Frame rate: 10 fps"), std::string::npos) << info.out;
  EXPECT_NE(info.out.find("Frames: 11"), std::string::npos) << info.out;
  EXPECT_NE(info.out.find("Duration: 1.100 s"), std::string::npos) << info.out;
}

TEST_F(KadrelCliTest, FramesGivenByNameKeepTheirOrder) {
  writeFrames(3, 16, 16);
  const auto video = folder / "listed.flv";
  const CliRun render = runInProcess({"render", "--fps", "5", "--out", video.string(),
                                      (frames / "capturedFrame3.png").string(),
                                      (frames / "capturedFrame1.png").string()});
  ASSERT_EQ(render.status, 0) << render.err;
  const auto decoded =
      runCommand("ffmpeg -v error -i " + quoted(video) + " -f rawvideo -pix_fmt bgr24 -");
  EXPECT_TRUE(decoded.output == bgr(patternFrame(16, 16, 3)) + bgr(patternFrame(16, 16, 1)));
}

TEST_F(KadrelCliTest, FramesDecodedOutOfTurnAreStillCodedInOrder) {
  // The first frame takes longest to decode, so with several decoders later ones come first.
  const std::vector<Bitmap> pictures = {
      patternFrame(480, 320, 1), Bitmap(480, 320, true, 0xFF112233),
      Bitmap(480, 320, true, 0xFF445566), Bitmap(480, 320, true, 0xFF778899),
      patternFrame(480, 320, 5)};
  std::string expected;
  for (std::size_t k = 0; k < pictures.size(); ++k) {
    const auto name = "capturedFrame" + std::to_string(k + 1) + ".png";
    ASSERT_TRUE(files.write(frames / name, png::encode(pictures[k], 9)).ok());
    expected += bgr(pictures[k]);
  }
  const auto video = folder / "order.flv";
  const CliRun render =
      runInProcess({"render", "--fps", "30", "--out", video.string(), frames.string()});
  ASSERT_EQ(render.status, 0) << render.err;
  const auto decoded =
      runCommand("ffmpeg -v error -i " + quoted(video) + " -f rawvideo -pix_fmt bgr24 -");
  EXPECT_TRUE(decoded.output == expected);
}

// A bad frame or a rate the video cannot hold fails the render, and the video the user had
// under that name stays as it was, with no partial file beside it.
TEST_F(KadrelCliTest, AFailedRenderKeepsTheVideoThatWasThere) {
  struct Case {
    std::string fps;
    bool badFrame;
    const char* mentions;
  };
  for (const Case& c : {Case{"30", true, "Cannot read frame 2"},
                        Case{"0.05", false, "choose a frame rate from 0.1 to 1000"}}) {
    SCOPED_TRACE(c.mentions);
    writeFrames(4, 16, 16);
    if (c.badFrame) ASSERT_TRUE(files.write(frames / "capturedFrame2.png", "not a picture").ok());
    const auto video = folder / "keep.flv";
    ASSERT_TRUE(files.write(video, "the video the user had").ok());
    const CliRun render =
        runInProcess({"render", "--fps", c.fps, "--out", video.string(), frames.string()});
    EXPECT_EQ(render.status, 1);
    EXPECT_NE(render.err.find(c.mentions), std::string::npos) << render.err;
    EXPECT_EQ(files.read(video).value_or(""), "the video the user had");
    EXPECT_EQ(files.removePartials(folder.path()), 0);
  }
}

// Frames of another size than the first are padded with black or cut, as in the app, with one
// warning that names the first of them.
TEST_F(KadrelCliTest, FramesOfAnotherSizeArePaddedOrCutWithOneWarning) {
  writeFrames(4, 16, 16);
  writeFrame("capturedFrame2.png", 20, 16, 2);
  writeFrame("capturedFrame3.png", 8, 8, 3);
  const auto video = folder / "mixed.flv";
  const CliRun render =
      runInProcess({"render", "--fps", "30", "--out", video.string(), frames.string()});
  ASSERT_EQ(render.status, 0) << render.err;
  const std::string warning = "kadrel-cli render: warning: frame 2 (" +
                              (frames / "capturedFrame2.png").string() +
                              ") is 20 x 16 pixels, not 16 x 16 like the first";
  EXPECT_NE(render.err.find(warning), std::string::npos) << render.err;
  EXPECT_EQ(render.err.find("warning", render.err.find("warning") + 1), std::string::npos)
      << "one warning only:\n"
      << render.err;
  const auto decoded = runCommand("ffmpeg -v error -i " + quoted(video) +
                                  " -f rawvideo -pix_fmt bgr24 - 2>/dev/null");
  ASSERT_EQ(decoded.exitStatus, 0);
  ASSERT_EQ(decoded.output.size(), 4u * 16 * 16 * 3);
  // Frame 3 (8 x 8) is black outside its pixels; frame 2 is cut to its left 16 columns.
  const std::string third = decoded.output.substr(2 * 16 * 16 * 3, 16 * 16 * 3);
  EXPECT_EQ(third.substr(15 * 16 * 3), std::string(16 * 3, '\0'));
  const Bitmap second = patternFrame(20, 16, 2);
  EXPECT_EQ(decoded.output.substr(16 * 16 * 3, 3), bgr(second).substr(0, 3));
}

TEST_F(KadrelCliTest, WrongUseGetsUsageAndStatusTwo) {
  writeFrames(1, 8, 8);
  const std::string out = (folder / "u.flv").string();
  struct Case {
    std::vector<std::string> args;
    const char* mentions;
  };
  for (const Case& c :
       {Case{{"render", "--fps", "0", "--out", out, frames.string()}, "--fps"},
        Case{{"render", "--fps", "x", "--out", out, frames.string()}, "--fps"},
        Case{{"render", "--level", "12", "--out", out, frames.string()}, "--level"},
        Case{{"render", "--workers", "0", "--out", out, frames.string()}, "--workers"},
        Case{{"render", "--fps", "30", frames.string()}, "--out"},
        Case{{"render", "--out", out}, "frames"},
        Case{{"render", "--out", (frames / "capturedFrame1.png").string(),
              (frames / "capturedFrame1.png").string()},
             "--out names one of the frames"},
        Case{{"paint"}, "unknown command"}, Case{{}, "Usage"}}) {
    const CliRun result = runInProcess(c.args);
    EXPECT_EQ(result.status, 2) << result.err;
    EXPECT_NE(result.err.find(c.mentions), std::string::npos) << result.err;
  }
  EXPECT_FALSE(std::filesystem::exists(out));
  EXPECT_TRUE(std::filesystem::exists(frames / "capturedFrame1.png"));
}

TEST_F(KadrelCliTest, InfoRefusesWhatIsNotAVideo) {
  ASSERT_TRUE(files.write(folder / "fake.flv", "FLV but not really").ok());
  const CliRun fake = runInProcess({"info", (folder / "fake.flv").string()});
  EXPECT_EQ(fake.status, 1);
  EXPECT_NE(fake.err.find("fake.flv"), std::string::npos);
  EXPECT_EQ(runInProcess({"info", (folder / "absent.flv").string()}).status, 1);
}

}  // namespace
}  // namespace kadrel::cli

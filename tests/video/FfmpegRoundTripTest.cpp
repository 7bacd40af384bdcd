/*
 * Writes small videos with the FLV writer and has the ffmpeg and ffprobe programs, run through the
 * shell, read them back, so both must be installed. The decoding tests compare the raw bytes
 * FFmpeg prints with the bytes expectedBgr works out from the same bitmaps. The last test takes
 * the stream's facts from probe instead. Screen video is lossless, so the comparisons are exact to
 * the byte.
 */
#include <gtest/gtest.h>

#include <map>
#include <random>

#include "video/FlvTestFiles.h"

namespace kadrel {
namespace {

using testing::patternFrame;
using testing::quoted;
using testing::runCommand;
using testing::TempFolder;
using testing::tileFrame;
using testing::writeVideo;

// The BGR bytes FFmpeg's decoder should give for frame at the video size: top row first,
// black outside the raster.
std::string expectedBgr(const Bitmap& frame, int width, int height) {
  std::string out;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const std::uint32_t p = x < frame.width() && y < frame.height() ? frame.pixel(x, y) : 0;
      // A pixel is 0xAARRGGBB, so the casts keep blue, green and red in turn and drop alpha:
      // 0xFF336699 gives the bytes 99 66 33.
      out += {static_cast<char>(p), static_cast<char>(p >> 8), static_cast<char>(p >> 16)};
    }
  }
  return out;
}

// With -count_frames ffprobe reads the stream and counts, so nb_read_frames does not rest on the
// file's own metadata. The output is one key=value per line, which the loop below splits into a
// map.
std::map<std::string, std::string> probe(const std::filesystem::path& file) {
  const auto result = runCommand(
      "ffprobe -v error -select_streams v:0 -count_frames -show_entries "
      "stream=codec_name,width,height,avg_frame_rate,nb_read_frames:format=duration "
      "-of default=noprint_wrappers=1 " +
      quoted(file));
  EXPECT_EQ(result.exitStatus, 0);
  std::map<std::string, std::string> fields;
  std::size_t start = 0;
  while (start < result.output.size()) {
    const auto end = result.output.find('\n', start);
    const std::string line = result.output.substr(start, end - start);
    if (const auto eq = line.find('='); eq != std::string::npos) {
      fields[line.substr(0, eq)] = line.substr(eq + 1);
    }
    // Without a last newline end is npos, and end + 1 would wrap to 0 and read the output again
    // from the start.
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return fields;
}

std::string decodeWithFfmpeg(const std::filesystem::path& file) {
  const auto result =
      runCommand("ffmpeg -v error -i " + quoted(file) + " -f rawvideo -pix_fmt bgr24 -");
  EXPECT_EQ(result.exitStatus, 0);
  return result.output;
}

TEST(FfmpegRoundTrip, DecodesEveryFrameToTheSourcePixels) {
  struct Case {
    int width, height;
  };
  TempFolder folder;
  // Blocks are 32 pixels square: 480 x 320 is made of whole ones, 33 x 31 goes one pixel over in
  // width and stays one short in height, and 1 x 1 is a single cut block.
  for (const Case& c :
       {Case{480, 320}, Case{720, 480}, Case{100, 70}, Case{33, 31}, Case{1, 1}, Case{1080, 720}}) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    std::vector<Bitmap> frames;
    for (int i = 0; i < 3; ++i) frames.push_back(patternFrame(c.width, c.height, i * 31 + 1));
    // Flat areas, few colours, some repeats and grain each take their own block coder.
    Bitmap flat(c.width, c.height, true, 0xFF336699);
    for (int x = 0; x < c.width; x += 3) flat.setPixel(x, c.height / 2, 0xFFFFFFFF);
    frames.push_back(flat);
    for (int tile : {1, 2, 8}) frames.push_back(tileFrame(c.width, c.height, tile, tile));
    const auto path = folder / "round.flv";
    ASSERT_TRUE(writeVideo(path, frames, c.width, c.height, 30, 0.1).ok());
    std::string expected;
    for (const auto& frame : frames) expected += expectedBgr(frame, c.width, c.height);
    const std::string decoded = decodeWithFfmpeg(path);
    // A lost or extra frame shows here as a wrong length. The bytes are then compared inside
    // EXPECT_TRUE, because EXPECT_EQ would print the pixels on a mismatch: seven frames of 1080 x
    // 720 are 16329600 bytes.
    ASSERT_EQ(decoded.size(), expected.size());
    EXPECT_TRUE(decoded == expected) << "decoded pixels differ";
  }
}

// 256 is 8 x 32, so tiles counted from the top share their edges with blocks counted from the
// bottom. The third frame brings back the first one's colours after those of the second.
TEST(FfmpegRoundTrip, MoreColoursThanTheCoderRemembersDecodeRight) {
  TempFolder folder;
  // 88 blocks of one colour each, in a changed order the second time.
  const std::vector<Bitmap> frames = {tileFrame(352, 256, 32, 1), tileFrame(352, 256, 32, 2),
                                      tileFrame(352, 256, 32, 1)};
  const auto path = folder / "solid.flv";
  ASSERT_TRUE(writeVideo(path, frames, 352, 256, 30).ok());
  std::string expected;
  for (const auto& frame : frames) expected += expectedBgr(frame, 352, 256);
  EXPECT_TRUE(decodeWithFfmpeg(path) == expected) << "decoded pixels differ";
}

TEST(FfmpegRoundTrip, SmallerFramesArePaddedWithBlackAndLargerOnesCut) {
  TempFolder folder;
  // In a 64 x 40 video the first frame leaves columns 50 to 63 and rows 20 to 39 black; the second
  // loses columns 64 to 89 and rows 40 to 69.
  const std::vector<Bitmap> frames = {patternFrame(50, 20, 1), patternFrame(90, 70, 2)};
  const auto path = folder / "mixed.flv";
  ASSERT_TRUE(writeVideo(path, frames, 64, 40, 10).ok());
  const std::string expected = expectedBgr(frames[0], 64, 40) + expectedBgr(frames[1], 64, 40);
  EXPECT_TRUE(decodeWithFfmpeg(path) == expected);
}

// The fastest level codes grain as literals alone and everything else with a search.
TEST(FfmpegRoundTrip, GrainAtTheFastestLevelDecodesToTheSourcePixels) {
  TempFolder folder;
  std::mt19937 random(9);
  std::vector<Bitmap> frames;
  for (const int range : {256, 40}) {
    Bitmap grain(100, 70, true);
    for (int y = 0; y < 70; ++y) {
      for (int x = 0; x < 100; ++x) {
        const auto channel = [&] { return static_cast<std::uint32_t>(random() % range); };
        // The order in which the three channel() calls run is unspecified, so another compiler may
        // swap the channels; the expected bytes come from the same bitmap and follow along.
        grain.setPixel(x, y, 0xFF000000 | channel() << 16 | channel() << 8 | channel());
      }
    }
    frames.push_back(grain);
  }
  frames.push_back(patternFrame(100, 70, 3));
  frames.push_back(tileFrame(100, 70, 8, 8));
  Files files;
  WorkerPool workers(2);
  SimpleFlvWriter writer(files, workers);
  writer.setCompressionLevel(1);
  const auto path = folder / "grain.flv";
  ASSERT_TRUE(writeVideo(writer, path, frames, 100, 70, 30).ok());
  std::string expected;
  for (const auto& frame : frames) expected += expectedBgr(frame, 100, 70);
  EXPECT_TRUE(decodeWithFfmpeg(path) == expected) << "decoded pixels differ";
}

TEST(FfmpegRoundTrip, ProbeReportsSizeRateFramesAndDuration) {
  struct Case {
    int width, height;
    double fps;
    int frames;
    const char* rate;
    const char* duration;
  };
  TempFolder folder;
  // The duration is frames / fps, printed with six decimals: 12 / 30 gives 0.400000 and 9 / 60
  // gives 0.150000.
  for (const Case& c :
       {Case{360, 240, 30, 12, "30/1", "0.400000"}, Case{200, 100, 5, 4, "5/1", "0.800000"},
        Case{130, 90, 60, 9, "60/1", "0.150000"}}) {
    SCOPED_TRACE(c.fps);
    std::vector<Bitmap> frames;
    for (int i = 0; i < c.frames; ++i) frames.push_back(patternFrame(c.width, c.height, i));
    const auto path = folder / "probe.flv";
    ASSERT_TRUE(writeVideo(path, frames, c.width, c.height, c.fps, c.frames / c.fps).ok());
    auto fields = probe(path);
    EXPECT_EQ(fields["codec_name"], "flashsv");
    EXPECT_EQ(fields["width"], std::to_string(c.width));
    EXPECT_EQ(fields["height"], std::to_string(c.height));
    EXPECT_EQ(fields["avg_frame_rate"], c.rate);
    EXPECT_EQ(fields["nb_read_frames"], std::to_string(c.frames));
    EXPECT_EQ(fields["duration"], c.duration);
  }
}

}  // namespace
}  // namespace kadrel

/*
 * Checks what render writes in each format and what it leaves behind when it refuses or fails. The
 * fixture puts numbered PNG frames into a temporary folder, and the tests run the command in
 * process on them. MP4 files are examined from outside with ffprobe and ffmpeg, which must be
 * installed; PNG sequences are decoded again and compared pixel by pixel. The deflicker tests
 * build frames of known exposure and measure the result in linear light with the helpers in the
 * middle of the file. Status 1 stands for a render that failed on a frame and 2 for words that
 * were refused.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "CliRun.h"
#include "format/Png.h"
#include "platform/Files.h"
#include "video/FlvTestFiles.h"

namespace kadrel::cli {
namespace {

using kadrel::testing::patternFrame;
using kadrel::testing::quoted;
using kadrel::testing::readBytes;
using kadrel::testing::runCommand;
using kadrel::testing::TempFolder;

// Asks ffprobe about the first video stream and returns its fields by name. With -count_frames the
// stream is decoded to its end, so nb_read_frames is the number of frames that really come out and
// not a number from a header. A field that is missing makes at() throw in the test.
std::map<std::string, std::string> probe(const std::filesystem::path& file) {
  const auto result = runCommand(
      "ffprobe -v error -select_streams v:0 -count_frames -show_entries "
      "stream=codec_name,profile,pix_fmt,width,height,avg_frame_rate,nb_read_frames "
      "-of default=noprint_wrappers=1 " +
      quoted(file));
  EXPECT_EQ(result.exitStatus, 0);
  std::map<std::string, std::string> fields;
  std::istringstream lines(result.output);
  for (std::string line; std::getline(lines, line);) {
    // Splits at the first '=', so "avg_frame_rate=24/1" gives the value "24/1"; lines without one
    // are passed over.
    if (const auto eq = line.find('='); eq != std::string::npos) {
      fields[line.substr(0, eq)] = line.substr(eq + 1);
    }
  }
  return fields;
}

// Holds the input folder and an output folder next to it. Listing folder or out after a run shows
// whether anything was left behind.
class RenderFormatsTest : public ::testing::Test {
 protected:
  // File names and patterns are both numbered from 1, so a test can rebuild the picture of file k
  // with patternFrame(width, height, k).
  void writeFrames(int count, int width, int height) {
    for (int k = 1; k <= count; ++k) {
      write(frames / ("capturedFrame" + std::to_string(k) + ".png"),
            patternFrame(width, height, k));
    }
  }
  void write(const std::filesystem::path& path, const Bitmap& frame) {
    // A failing ASSERT leaves only this helper: the test is marked as failed, but its caller goes
    // on.
    ASSERT_TRUE(files.write(path, png::encode(frame)).ok());
  }

  Files files;
  TempFolder folder;
  std::filesystem::path frames = folder / "frames";
  // Only the path is set here. A test that writes into this folder has to make it first, because
  // render refuses an output whose folder is missing.
  std::filesystem::path out = folder / "out";
};

TEST_F(RenderFormatsTest, Mp4IsHighProfileH264InYuv420WithEveryFrameAtTheRateAndItsIndexFirst) {
  writeFrames(12, 64, 48);
  ASSERT_TRUE(files.makeFolder(out).ok());
  const auto video = out / "a.mp4";
  const CliRun render = runInProcess(
      {"render", "--format", "mp4", "--fps", "24", "--out", video.string(), frames.string()});
  ASSERT_EQ(render.status, 0) << render.err;
  EXPECT_EQ(render.out, "Wrote 12 frames to " + video.string() + "\n");
  const auto fields = probe(video);
  EXPECT_EQ(fields.at("codec_name"), "h264");
  EXPECT_EQ(fields.at("profile"), "High");
  EXPECT_EQ(fields.at("pix_fmt"), "yuv420p");
  EXPECT_EQ(fields.at("width"), "64");
  EXPECT_EQ(fields.at("height"), "48");
  EXPECT_EQ(fields.at("avg_frame_rate"), "24/1");
  EXPECT_EQ(fields.at("nb_read_frames"), "12");
  // A browser starts playing before the whole file is loaded only with the index in front.
  const std::string bytes = readBytes(video);
  ASSERT_NE(bytes.find("moov"), std::string::npos);
  EXPECT_LT(bytes.find("moov"), bytes.find("mdat"));
  // The finished video must be the only entry, so a temporary file left beside it would fail the
  // test.
  EXPECT_EQ(namesIn(out), std::vector<std::string>{"a.mp4"});

  // info reads what render wrote.
  const CliRun info = runInProcess({"info", video.string()});
  ASSERT_EQ(info.status, 0) << info.err;
  // 12 frames at 24 fps last exactly half a second.
  EXPECT_EQ(info.out, "Size: 64 x 48\nFrame rate: 24 fps\nFrames: 12\nDuration: 0.500 s\n");
}

// A mistyped folder is not made: the render says so and writes nothing anywhere.
TEST_F(RenderFormatsTest, AnOutputInAFolderThatIsNotThereIsRefused) {
  writeFrames(1, 8, 8);
  // Two levels are missing, so the message must name the folder that was to hold the output, and
  // the check in the loop can see whether even the upper level was made.
  const auto missing = folder / "missing" / "dir";
  // A regular file used as a parent folder: the path exists, so this needs a message other than
  // the one for a missing folder.
  const auto notAFolder = frames / "capturedFrame1.png";
  struct Case {
    std::vector<std::string> format;
    std::filesystem::path out;
    std::string says;
  };
  // The first row gives the whole line with the command and the option, for the default format.
  // The others give only the part that matters, since the loop searches for the text anywhere in
  // the error output.
  for (const Case& c : {
           Case{{},
                missing / "x.flv",
                "kadrel-cli render: --out '" + (missing / "x.flv").string() +
                    "': " + missing.string() + ": the folder does not exist.\n"},
           Case{{"--format", "mp4"},
                missing / "x.mp4",
                missing.string() + ": the folder does not exist."},
           Case{{"--format", "png-sequence"},
                missing / "seq",
                missing.string() + ": the folder does not exist."},
           Case{{}, notAFolder / "x.flv", notAFolder.string() + " is not a folder."},
       }) {
    std::vector<std::string> args = {"render"};
    args.insert(args.end(), c.format.begin(), c.format.end());
    args.insert(args.end(), {"--out", c.out.string(), frames.string()});
    const CliRun render = runInProcess(args);
    EXPECT_EQ(render.status, 2) << c.says;
    EXPECT_NE(render.err.find(c.says), std::string::npos) << render.err;
    EXPECT_FALSE(std::filesystem::exists(folder / "missing"));
  }
}

// White frames of 33 x 21 make the added column and row easy to tell from the picture. Chroma in
// 4:2:0 covers blocks of 2 x 2 pixels, which is why both sides must be even.
TEST_F(RenderFormatsTest, OddSidesArePaddedToEvenWithABlackEdgeOfOnePixelAndSaidSo) {
  for (int k = 1; k <= 3; ++k) {
    write(frames / ("capturedFrame" + std::to_string(k) + ".png"),
          Bitmap(33, 21, true, 0xFFFFFFFF));
  }
  const auto video = folder / "odd.mp4";
  // Quality 0 keeps the coding loss so small that single pixels beside the sharp edge can be
  // tested.
  const CliRun render = runInProcess(
      {"render", "--format", "mp4", "--crf", "0", "--out", video.string(), frames.string()});
  ASSERT_EQ(render.status, 0) << render.err;
  EXPECT_NE(render.out.find("The frames are 33 x 21 pixels; H.264 needs even sides, so the video "
                            "is 34 x 22 with a black edge of one pixel."),
            std::string::npos)
      << render.out;
  const auto fields = probe(video);
  EXPECT_EQ(fields.at("width"), "34");
  EXPECT_EQ(fields.at("height"), "22");
  // Writes the first frame as bare grey values, one byte a pixel and row after row, so pixel (x,
  // y) is at y * 34 + x and the whole frame is 748 bytes.
  const auto luma = runCommand("ffmpeg -v error -i " + quoted(video) +
                               " -frames:v 1 -f rawvideo -pix_fmt gray -");
  ASSERT_EQ(luma.output.size(), 34u * 22u);
  // The cast is needed where char is signed: there a white pixel would read as a negative number
  // and fail the comparison.
  const auto at = [&](int x, int y) { return static_cast<unsigned char>(luma.output[y * 34 + x]); };
  // The first and last pixels of the original picture. That both are white shows that it stays at
  // the top left and the edge is added only at the right and the bottom.
  EXPECT_GE(at(0, 0), 250);
  EXPECT_GE(at(32, 20), 250);
  for (int y = 0; y < 22; ++y) EXPECT_LE(at(33, y), 3) << "right edge, row " << y;
  for (int x = 0; x < 34; ++x) EXPECT_LE(at(x, 21), 3) << "bottom edge, column " << x;
}

// A refused setting leaves nothing behind, and the video the user had stays as it was.
TEST_F(RenderFormatsTest, BadMp4SettingsAreRefusedAndTheEarlierVideoIsKept) {
  writeFrames(2, 16, 16);
  ASSERT_TRUE(files.makeFolder(out).ok());
  const auto video = out / "a.mp4";
  // A short text takes the place of a video, so that any write to the file shows up in a plain
  // comparison.
  ASSERT_TRUE(files.write(video, "earlier video").ok());
  struct Case {
    std::vector<std::string> options;
    int status;
    std::string says;
  };
  // 52 and -1 lie just outside the range of 0 to 51 at either end. The -1 also shows that a value
  // with a leading dash is taken as the value of --crf and not as another option.
  for (const Case& c : {
           Case{{"--format", "mp4", "--preset", "turbo"},
                2,
                "kadrel-cli render: --preset needs one of ultrafast, superfast, veryfast, faster, "
                "fast, medium, slow, slower, veryslow, placebo, not 'turbo'."},
           Case{{"--format", "mp4", "--crf", "52"},
                2,
                "--crf needs a quality from 0 to 51, not '52'"},
           Case{{"--format", "mp4", "--crf", "-1"},
                2,
                "--crf needs a quality from 0 to 51, not '-1'"},
           Case{{"--format", "avi"}, 2, "--format needs flv, mp4 or png-sequence, not 'avi'"},
       }) {
    std::vector<std::string> args = {"render"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.insert(args.end(), {"--out", video.string(), frames.string()});
    const CliRun render = runInProcess(args);
    EXPECT_EQ(render.status, c.status) << c.says;
    EXPECT_NE(render.err.find(c.says), std::string::npos) << render.err;
    // Checked after every case, since all of them aim at the same file and any one could have
    // replaced or emptied it.
    EXPECT_EQ(readBytes(video), "earlier video");
    EXPECT_EQ(namesIn(out), std::vector<std::string>{"a.mp4"}) << c.says;
  }
}

TEST_F(RenderFormatsTest, PngSequenceHoldsEveryFrameOrNothing) {
  writeFrames(4, 20, 10);
  const auto sequence = folder / "seq";
  const CliRun render = runInProcess(
      {"render", "--format", "png-sequence", "--out", sequence.string(), frames.string()});
  ASSERT_EQ(render.status, 0) << render.err;
  EXPECT_EQ(namesIn(sequence),
            (std::vector<std::string>{"capturedFrame1.png", "capturedFrame2.png",
                                      "capturedFrame3.png", "capturedFrame4.png"}));
  for (int k = 1; k <= 4; ++k) {
    const auto bytes = files.read(sequence / ("capturedFrame" + std::to_string(k) + ".png"));
    ASSERT_TRUE(bytes.ok());
    const auto decoded = png::decode(*bytes);
    ASSERT_TRUE(decoded.ok());
    // PNG loses nothing, so the decoded pixels must be equal and no tolerance is needed.
    EXPECT_EQ(decoded->pixels(), patternFrame(20, 10, k).pixels()) << "frame " << k;
  }

  // A frame that cannot be read ends the render with no folder and no partial one.
  ASSERT_TRUE(files.write(frames / "capturedFrame3.png", "not a picture").ok());
  const auto broken = folder / "broken";
  const CliRun failed = runInProcess(
      {"render", "--format", "png-sequence", "--out", broken.string(), frames.string()});
  EXPECT_EQ(failed.status, 1);
  EXPECT_NE(failed.err.find("Cannot read frame 3"), std::string::npos) << failed.err;
  // The sequence of the first render is still there, and neither "broken" nor a temporary folder
  // has joined it.
  EXPECT_EQ(namesIn(folder.path()), (std::vector<std::string>{"frames", "seq"}));

  // An existing folder is never written into.
  const CliRun again = runInProcess(
      {"render", "--format", "png-sequence", "--out", sequence.string(), frames.string()});
  // Frame 3 is still unreadable here. A status of 2 and not 1 shows that the existing folder is
  // refused before the frames are read.
  EXPECT_EQ(again.status, 2);
  EXPECT_EQ(namesIn(sequence).size(), 4u);
}

// Linear-light relative luminance, from the sRGB definition.
double linear(int level) {
  // Maps a level of 0 to 255 to light between 0 and 1. Dark levels, up to 10, take the straight
  // part of the curve and the rest the power: level 128 gives about 0.216, far less than half.
  const double c = level / 255.0;
  return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

// The inverse of linear: 0.216 gives 128 again. Light outside 0 to 1 is clamped before it is
// scaled, so the result always fits into one channel.
int encoded(double light) {
  const double c = light <= 0.0031308 ? light * 12.92 : 1.055 * std::pow(light, 1 / 2.4) - 0.055;
  return static_cast<int>(std::lround(std::clamp(c, 0.0, 1.0) * 255));
}

// Averages light and not pixel levels, because exposure multiplies light. The three weights add up
// to 1, so a white frame gives 1. The frame must have at least one pixel, or the division is 0 by
// 0.
double meanLuminance(const Bitmap& frame) {
  double sum = 0;
  for (std::uint32_t p : frame.pixels()) {
    sum += 0.2126 * linear(p >> 16 & 0xFF) + 0.7152 * linear(p >> 8 & 0xFF) +
           0.0722 * linear(p & 0xFF);
  }
  return sum / static_cast<double>(frame.pixels().size());
}

// Divides by the number of values and not by one less: 1 and 3 have the mean 2 and the deviation
// 1. The list must not be empty.
double standardDeviation(const std::vector<double>& values) {
  double mean = 0;
  for (double v : values) mean += v / static_cast<double>(values.size());
  double sum = 0;
  for (double v : values) sum += (v - mean) * (v - mean);
  return std::sqrt(sum / static_cast<double>(values.size()));
}

// A scene of soft greys whose exposure flickers by 15 % up and down in linear light.
Bitmap flickeringFrame(int k) {
  // The three factors average to 1.0, so any run of frames whose length is a multiple of three has
  // the light of the unchanged scene.
  constexpr double kExposure[] = {1.0, 1.15, 0.85};
  Bitmap frame(32, 24, true);
  for (int y = 0; y < 24; ++y) {
    for (int x = 0; x < 32; ++x) {
      // Rises from 0.05 at the top left to 0.35 at the bottom right, where (31 + 46) / 77 is 1.
      // Even at exposure 1.15 that is about 0.40, so no pixel is clipped and the flicker could be
      // undone but for rounding.
      const double scene = 0.05 + 0.3 * (x + 2 * y) / (31 + 2 * 23);
      const int r = encoded(scene * kExposure[k % 3]);
      const int g = encoded(scene * 0.9 * kExposure[k % 3]);
      const int b = encoded(scene * 0.7 * kExposure[k % 3]);
      frame.setPixel(x, y, 0xFF000000u | r << 16 | g << 8 | b);
    }
  }
  return frame;
}

TEST_F(RenderFormatsTest, DeflickerEvensTheFramesLightAndLeavesASteadyFrameAlone) {
  constexpr int kFrames = 30;
  std::vector<Bitmap> originals;
  for (int k = 0; k < kFrames; ++k) {
    originals.push_back(flickeringFrame(k));
    write(frames / ("capturedFrame" + std::to_string(k + 1) + ".png"), originals.back());
  }
  const auto sequence = folder / "even";
  // Without a count the window is 15 frames.
  const CliRun render = runInProcess({"render", "--format", "png-sequence", "--out",
                                      sequence.string(), frames.string(), "--deflicker"});
  ASSERT_EQ(render.status, 0) << render.err;

  std::vector<double> before;
  std::vector<double> after;
  std::vector<Bitmap> evened;
  for (int k = 0; k < kFrames; ++k) {
    const auto bytes = files.read(sequence / ("capturedFrame" + std::to_string(k + 1) + ".png"));
    ASSERT_TRUE(bytes.ok());
    auto decoded = png::decode(*bytes);
    ASSERT_TRUE(decoded.ok());
    before.push_back(meanLuminance(originals[k]));
    // The light is measured before the bitmap is moved into the list, since the move may leave
    // decoded empty.
    after.push_back(meanLuminance(*decoded));
    evened.push_back(std::move(*decoded));
  }
  // A ratio and not a fixed limit: the evened frames still differ a little, if only because their
  // levels are rounded to whole numbers.
  EXPECT_GE(standardDeviation(before), 5 * standardDeviation(after))
      << standardDeviation(before) << " before, " << standardDeviation(after) << " after";

  // Frame 15 (index 15) has its own exposure; the 15 frames around it average to it.
  const Bitmap& steady = evened[15];
  const Bitmap& original = originals[15];
  // With 7 frames on either side the window spans indexes 8 to 22, which holds each exposure five
  // times and so averages to 1.0, the exposure of index 15. A gain of about 1 may still move a
  // level by one through rounding.
  for (std::size_t i = 0; i < steady.pixels().size(); ++i) {
    for (int shift : {0, 8, 16}) {
      const int was = static_cast<int>(original.pixels()[i] >> shift & 0xFF);
      const int is = static_cast<int>(steady.pixels()[i] >> shift & 0xFF);
      ASSERT_LE(std::abs(is - was), 1) << "pixel " << i;
    }
  }
}

TEST_F(RenderFormatsTest, DeflickerNeverClipsAPixelThatWasNotClipped) {
  // A dark frame between two bright ones, with a highlight just below the top.
  for (int k = 1; k <= 3; ++k) {
    // The window of three takes in both bright neighbours, so the dark frame needs a gain well
    // above 1. The highlight of 0xFA has room for only about 1.05 in linear light before it
    // reaches white, so the full gain would clip it.
    Bitmap frame(8, 8, true, k == 2 ? 0xFF404040 : 0xFF808080);
    frame.setPixel(3, 3, 0xFFFAFAFA);
    frame.setPixel(4, 4, 0xFFFFFFFF);
    write(frames / ("capturedFrame" + std::to_string(k) + ".png"), frame);
  }
  const auto sequence = folder / "even";
  const CliRun render = runInProcess({"render", "--format", "png-sequence", "--deflicker", "3",
                                      "--out", sequence.string(), frames.string()});
  ASSERT_EQ(render.status, 0) << render.err;
  const auto bytes = files.read(sequence / "capturedFrame2.png");
  ASSERT_TRUE(bytes.ok());
  const auto dark = png::decode(*bytes);
  ASSERT_TRUE(dark.ok());
  // The frame is grey, so its lowest channel stands for all three. The three checks belong
  // together: the dark area must gain light, the highlight must stay below white, and the pixel
  // that was white already must remain so.
  EXPECT_GT(dark->pixel(0, 0) & 0xFF, 0x40u) << "the dark frame is brightened";
  EXPECT_LT(dark->pixel(3, 3) & 0xFF, 0xFFu) << "up to below the top";
  EXPECT_EQ(dark->pixel(4, 4), 0xFFFFFFFFu);
}

TEST_F(RenderFormatsTest, DeflickerStopsAtAnUnreadableFrameBeforeWritingAnything) {
  writeFrames(3, 8, 8);
  // Frame 1 is readable, but with a window of two its gain also depends on a neighbour, so the
  // damaged frame stops the render before the first picture can be written.
  ASSERT_TRUE(files.write(frames / "capturedFrame2.png", "not a picture").ok());
  const auto video = folder / "a.flv";
  const CliRun render =
      runInProcess({"render", "--deflicker=2", "--out", video.string(), frames.string()});
  EXPECT_EQ(render.status, 1);
  EXPECT_NE(render.err.find("Cannot read frame 2"), std::string::npos) << render.err;
  EXPECT_FALSE(files.exists(video));
  // Goes further than the check for the video itself, as it would also find a partial file under
  // another name.
  EXPECT_EQ(namesIn(folder.path()), std::vector<std::string>{"frames"});
}

}  // namespace
}  // namespace kadrel::cli

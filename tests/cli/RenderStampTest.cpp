#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "CliRun.h"
#include "format/Png.h"
#include "platform/Files.h"
#include "support/PngTimeChunks.h"
#include "support/ScopedEnvironment.h"
#include "video/FlvTestFiles.h"

namespace kadrel::cli {
namespace {

using kadrel::testing::patternFrame;
using kadrel::testing::readTimeChunks;
using kadrel::testing::TempFolder;

// 2027-01-03 01:02:03.250 UTC.
constexpr std::int64_t kMoment = 1798938123250;

struct Box {
  int left, top, right, bottom;  // right and bottom exclusive
  bool holds(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
};
// Where a stamp may fall on 320 x 240: 12 pixels of text 6 from the edges, in its half.
constexpr Box kBottomRight{160, 210, 314, 234};
constexpr Box kTopLeft{6, 6, 160, 30};

// A frame whose light changes with k: every third one is bright, the others dim.
Bitmap flickering(int k) {
  Bitmap frame = patternFrame(320, 240, k);
  const std::uint32_t exposure = k % 3 == 0 ? 255 : 120;
  for (std::uint32_t& pixel : frame.pixels()) {
    std::uint32_t scaled = 0xFF000000;
    for (int shift : {0, 8, 16}) scaled |= ((pixel >> shift & 0xFF) * exposure / 255) << shift;
    pixel = scaled;
  }
  return frame;
}

class RenderStampTest : public ::testing::Test {
 protected:
  // Frames taken one minute apart from kMoment, or with no time when untimed.
  void writeFrames(int count, bool timed) {
    for (int k = 1; k <= count; ++k) {
      Bitmap frame = flickering(k);
      if (timed) frame.setTakenAt(FrameTime{kMoment + (k - 1) * 60000, 3600});
      ASSERT_TRUE(files.write(frame_(k), png::encode(frame)).ok());
    }
  }
  std::filesystem::path frame_(int k) const {
    return frames / ("capturedFrame" + std::to_string(k) + ".png");
  }
  // Renders the frames into the PNG folder name with the options given.
  CliRun render(const std::string& name, std::vector<std::string> options) {
    std::vector<std::string> args = {"render", "--format", "png-sequence",          "--workers",
                                     "1",      "--out",    (folder / name).string()};
    args.insert(args.end(), options.begin(), options.end());
    args.push_back(frames.string());
    return runInProcess(args);
  }
  std::string rendered(const std::string& name, int k) {
    return *files.read(folder / name / ("capturedFrame" + std::to_string(k) + ".png"));
  }
  Bitmap picture(const std::string& name, int k) {
    auto decoded = png::decode(rendered(name, k));
    EXPECT_TRUE(decoded.ok()) << decoded.error();
    return decoded.ok() ? std::move(decoded).value() : Bitmap();
  }
  // Checks that the two renders differ, and only inside box; counts the stamp's white pixels.
  int whiteInsideOnly(const Bitmap& plain, const Bitmap& stamped, const Box& box) {
    EXPECT_EQ(plain.width(), stamped.width());
    EXPECT_EQ(plain.height(), stamped.height());
    int changed = 0, white = 0, outside = 0;
    for (int y = 0; y < plain.height(); ++y) {
      for (int x = 0; x < plain.width(); ++x) {
        if (plain.pixel(x, y) == stamped.pixel(x, y)) continue;
        ++changed;
        if (!box.holds(x, y)) ++outside;
        if (stamped.pixel(x, y) == 0xFFFFFFFF) ++white;
      }
    }
    EXPECT_EQ(outside, 0);
    EXPECT_GT(changed, 300);
    return white;
  }

  ScopedEnvironment zone{"TZ", "UTC"};
  Files files;
  TempFolder folder;
  std::filesystem::path frames = folder / "frames";
};

TEST_F(RenderStampTest, TheStampFallsInItsCornerOnlyAndTheSequenceKeepsTheFrameTimes) {
  writeFrames(3, true);
  const CliRun plain = render("plain", {});
  ASSERT_EQ(plain.status, 0) << plain.err;
  const CliRun stamped = render("stamped", {"--stamp", "%Y-%m-%d %H:%M"});
  ASSERT_EQ(stamped.status, 0) << stamped.err;
  EXPECT_EQ(stamped.err, "");
  const CliRun topLeft = render("top-left", {"--stamp", "%H:%M:%S", "--stamp-corner", "top-left"});
  ASSERT_EQ(topLeft.status, 0) << topLeft.err;
  for (int k = 1; k <= 3; ++k) {
    SCOPED_TRACE(k);
    EXPECT_GT(whiteInsideOnly(picture("plain", k), picture("stamped", k), kBottomRight), 30);
    EXPECT_GT(whiteInsideOnly(picture("plain", k), picture("top-left", k), kTopLeft), 30);
    // Each frame of the sequence says when it was taken, stamped or not.
    const std::string taken = "2027-01-03T02:0" + std::to_string(k + 1) + ":03.250+01:00";
    EXPECT_EQ(readTimeChunks(rendered("plain", k)).creationTime(), taken);
    EXPECT_EQ(readTimeChunks(rendered("stamped", k)).creationTime(), taken);
  }
  // One minute apart, so each stamp differs from the last.
  EXPECT_NE(picture("stamped", 1).pixels(), picture("stamped", 2).pixels());
}

TEST_F(RenderStampTest, DeflickerEvensTheLightBeforeTheStampIsDrawn) {
  writeFrames(6, true);
  const CliRun evened = render("evened", {"--deflicker=3"});
  ASSERT_EQ(evened.status, 0) << evened.err;
  const CliRun stamped = render("stamped", {"--deflicker=3", "--stamp", "%d.%m.%Y %H:%M"});
  ASSERT_EQ(stamped.status, 0) << stamped.err;
  for (int k = 1; k <= 6; ++k) {
    SCOPED_TRACE(k);
    // The light measured is the frame's own, and the text is white whatever the gain.
    EXPECT_GT(whiteInsideOnly(picture("evened", k), picture("stamped", k), kBottomRight), 30);
  }
}

TEST_F(RenderStampTest, FramesWithoutATimeAreStampedWithTheirFileDateAndThatIsSaidOnce) {
  writeFrames(3, false);
  // The same picture with a recorded time, for the stamp a file date of that moment gives.
  Bitmap timed = flickering(1);
  timed.setTakenAt(FrameTime{kMoment, 0});
  ASSERT_TRUE(files.write(folder / "timed" / "capturedFrame1.png", png::encode(timed)).ok());
  const auto moment = std::chrono::file_clock::from_sys(
      std::chrono::sys_time<std::chrono::milliseconds>(std::chrono::milliseconds(kMoment)));
  for (int k = 1; k <= 3; ++k) std::filesystem::last_write_time(frame_(k), moment);

  const CliRun undated = render("undated", {"--stamp", "%Y-%m-%d %H:%M:%S"});
  ASSERT_EQ(undated.status, 0) << undated.err;
  EXPECT_EQ(undated.err, "kadrel-cli render: warning: frame 1 (" + frame_(1).string() +
                             ") records no time it was taken; it and every other such frame are "
                             "stamped with the time its file was last changed.\n");
  const CliRun dated =
      runInProcess({"render", "--format", "png-sequence", "--stamp", "%Y-%m-%d %H:%M:%S", "--out",
                    (folder / "dated").string(), (folder / "timed").string()});
  ASSERT_EQ(dated.status, 0) << dated.err;
  EXPECT_EQ(picture("undated", 1).pixels(), picture("dated", 1).pixels());
  // Nothing is made up: a frame that had no time still has none.
  EXPECT_EQ(readTimeChunks(rendered("undated", 1)).creationTime(), "");
}

TEST_F(RenderStampTest, AnEmptyFormatOrAnUnknownCornerIsRefused) {
  writeFrames(1, true);
  const CliRun empty = render("a", {"--stamp", ""});
  EXPECT_EQ(empty.status, 2);
  EXPECT_NE(empty.err.find("--stamp needs a format such as \"%Y-%m-%d %H:%M\", not ''"),
            std::string::npos)
      << empty.err;
  const CliRun corner = render("b", {"--stamp", "%H", "--stamp-corner", "middle"});
  EXPECT_EQ(corner.status, 2);
  EXPECT_NE(corner.err.find("--stamp-corner needs top-left, top-right, bottom-left or "
                            "bottom-right, not 'middle'"),
            std::string::npos)
      << corner.err;
  EXPECT_FALSE(std::filesystem::exists(folder / "a"));
  EXPECT_FALSE(std::filesystem::exists(folder / "b"));
}

}  // namespace
}  // namespace kadrel::cli

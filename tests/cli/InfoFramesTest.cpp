/*
 * Checks what "info --frames" reports when it decodes a video frame by frame. The one test writes
 * a sound five-frame video, spoils the bytes of its last frame and asks for a path with no file,
 * running the command in process for each. The count and the timestamps must survive the damage,
 * with the first bad frame named after them.
 */
#include <gtest/gtest.h>

#include "CliRun.h"
#include "video/FlvTestFiles.h"

namespace kadrel::cli {
namespace {

using kadrel::testing::patternFrame;
using kadrel::testing::readBytes;
using kadrel::testing::TempFolder;
using kadrel::testing::writeVideo;

TEST(InfoFrames, DecodesEveryFrameAndNamesTheFirstThatFails) {
  TempFolder folder;
  const auto video = folder / "five.flv";
  std::vector<Bitmap> frames;
  for (int i = 0; i < 5; ++i) frames.push_back(patternFrame(40, 30, i + 1));
  ASSERT_TRUE(writeVideo(video, frames, 40, 30, 10).ok());
  const CliRun good = runInProcess({"info", "--frames", video.string()});
  EXPECT_EQ(good.status, 0) << good.err;
  EXPECT_EQ(good.out, "Frames: 5\nTimestamps: 0.000 s to 0.400 s\n");

  // The last frame's first block claims more bytes than its tag holds; the tags stay whole.
  std::string bytes = readBytes(video);
  // The cast to unsigned keeps bytes above 0x7F from turning negative and filling the higher bits
  // when they are shifted and joined.
  const auto byteAt = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  // The file closes with the last tag's length in four bytes, high byte first; stepping back by it
  // lands on that tag's start.
  const std::size_t end = bytes.size() - 4;
  const std::size_t lastTag =
      end - (byteAt(end) << 24 | byteAt(end + 1) << 16 | byteAt(end + 2) << 8 | byteAt(end + 3));
  // Tag header (11), codec byte (1), block and picture sizes (4), then the first block's size.
  bytes[lastTag + 16] = bytes[lastTag + 17] = '\xFF';
  const auto spoilt = folder / "spoilt.flv";
  std::ofstream(spoilt, std::ios::binary) << bytes;
  const CliRun bad = runInProcess({"info", "--frames", spoilt.string()});
  EXPECT_NE(bad.status, 0);
  EXPECT_EQ(bad.out.rfind("Frames: 5\nTimestamps: 0.000 s to 0.400 s\n"
                          "First frame that does not decode: 5 (The video " +
                              spoilt.string() + " cannot be played: frame 5 of 5 does not decode",
                          0),
            0u)
      << bad.out;

  const CliRun missing = runInProcess({"info", "--frames", (folder / "gone.flv").string()});
  EXPECT_NE(missing.status, 0);
  EXPECT_EQ(missing.err,
            "kadrel-cli info: There is no video at " + (folder / "gone.flv").string() + ".\n");
}

}  // namespace
}  // namespace kadrel::cli

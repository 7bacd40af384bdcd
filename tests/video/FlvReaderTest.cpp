/*
 * Checks the summary that FlvReader gives for a sound file, for files cut at each possible length
 * and for files with one changed byte. The fixture writes a real video of five frames and keeps
 * its bytes in memory, so a test can cut or damage a copy and read it through a string stream.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "video/FlvReader.h"
#include "video/FlvTestFiles.h"

namespace kadrel {
namespace {

using testing::patternFrame;
using testing::readBytes;
using testing::TempFolder;
using testing::writeVideo;

class FlvReaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::vector<Bitmap> frames;
    for (int i = 0; i < 5; ++i) frames.push_back(patternFrame(70, 40, i));
    ASSERT_TRUE(writeVideo(folder / "five.flv", frames, 70, 40, 10, 0.5).ok());
    bytes = readBytes(folder / "five.flv");
  }

  // The parameter hides the member of the same name, so a damaged copy can be passed without
  // touching the fixture's bytes.
  static FlvSummary summarize(const std::string& bytes) {
    std::istringstream in(bytes);
    return FlvReader::summarize(in);
  }

  TempFolder folder;
  std::string bytes;
};

TEST_F(FlvReaderTest, SummaryGivesWhatWasWritten) {
  const FlvSummary summary = summarize(bytes);
  ASSERT_TRUE(summary.status.ok()) << summary.status.error();
  EXPECT_EQ(summary.width, 70);
  EXPECT_EQ(summary.height, 40);
  EXPECT_EQ(summary.frameRate, 10);
  EXPECT_EQ(summary.frameCount, 5u);
  EXPECT_EQ(summary.duration, 0.5);
  EXPECT_TRUE(summary.durationInMetadata);
  EXPECT_EQ(summary.creator, SimpleFlvWriter::creator());
}

TEST_F(FlvReaderTest, CutFilesAreRefusedOrEndAtAWholeFrame) {
  // The full length is left out of the loop: a shorter file must give an error or fewer than five
  // frames.
  for (std::size_t length = 0; length < bytes.size(); ++length) {
    const FlvSummary summary = summarize(bytes.substr(0, length));
    ASSERT_TRUE(!summary.status.ok() || summary.frameCount < 5) << "cut at " << length;
  }
  // 13 bytes are the 9-byte header and the first PreviousTagSize, with no tag after them.
  EXPECT_FALSE(summarize(bytes.substr(0, 13)).status.ok()) << "no metadata";
}

TEST_F(FlvReaderTest, DamageIsFoundAndNamed) {
  struct Case {
    std::size_t at;
    const char* mentions;
  };
  // The metadata tag starts at 13 and its three-byte data size ends at byte 16. Reading that low
  // byte alone is enough only while the metadata stays under 256 bytes.
  const std::size_t firstVideoTag = 13 + 11 + static_cast<std::uint8_t>(bytes[16]) + 4;
  for (const Case& c :
       {Case{0, "Not an FLV"}, Case{12, "PreviousTagSize"},
        Case{firstVideoTag - 1, "PreviousTagSize"}, Case{firstVideoTag + 11, "Screen Video"}}) {
    SCOPED_TRACE(c.at);
    std::string damaged = bytes;
    // XOR with a nonzero mask is sure to change the byte. A first video byte of 0x13 becomes 0x49,
    // so its codec number turns from 3 into 9.
    damaged[c.at] = static_cast<char>(damaged[c.at] ^ 0x5A);
    const FlvSummary summary = summarize(damaged);
    ASSERT_FALSE(summary.status.ok());
    EXPECT_NE(summary.status.error().find(c.mentions), std::string::npos) << summary.status.error();
  }
}

TEST(FlvReader, WithoutDurationTheLengthComesFromFramesAndRate) {
  TempFolder folder;
  const std::vector<Bitmap> frames(6, Bitmap(20, 20, true));
  ASSERT_TRUE(writeVideo(folder / "six.flv", frames, 20, 20, 4).ok());
  std::istringstream in(readBytes(folder / "six.flv"));
  const FlvSummary summary = FlvReader::summarize(in);
  ASSERT_TRUE(summary.status.ok());
  EXPECT_FALSE(summary.durationInMetadata);
  // Six frames at 4 frames per second last 1.5 s.
  EXPECT_EQ(summary.duration, 1.5);
}

}  // namespace
}  // namespace kadrel

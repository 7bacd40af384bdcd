#include <gtest/gtest.h>

#include "MediaFolderFixture.h"
#include "media/FrameOrder.h"

namespace kadrel {
namespace {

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
        Case{"frame007", "frame10", true}, Case{"frame01", "frame1", true},
        Case{"frame1", "frame01", false}, Case{"same", "same", false},
        Case{"shot2_10", "shot2_9", false}}) {
    EXPECT_EQ(naturalLess(c.a, c.b), c.less) << c.a << " < " << c.b;
  }
}

class SequenceFramesTest : public MediaFolderFixture {};

// Every entry of the folder, by the numbers in their names, whatever order the folder lists
// them in.
TEST_F(SequenceFramesTest, ComeInCaptureOrder) {
  std::vector<std::filesystem::path> expected;
  for (int k = 1; k <= 12; ++k) {
    expected.push_back(put("trip/capturedFrame" + std::to_string(k) + ".png"));
  }
  expected.push_back(put("trip/notes.txt"));
  std::vector<std::filesystem::path> listed;
  for (const auto& entry : scrambled.list(media() / "trip")) listed.push_back(entry.path);
  ASSERT_NE(listed, expected) << "the listing must not already be in capture order";
  EXPECT_EQ(videos.sequenceFrames(media() / "trip"), expected);
  EXPECT_TRUE(videos.sequenceFrames(media() / "nowhere").empty());
}

}  // namespace
}  // namespace kadrel

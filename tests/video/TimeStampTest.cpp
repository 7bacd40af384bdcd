#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "format/Bitmap.h"
#include "format/FrameTime.h"
#include "support/ScopedEnvironment.h"
#include "video/TimeStamp.h"

namespace kadrel {
namespace {

// 2027-01-03 01:02:03.250 UTC.
constexpr std::int64_t kMoment = 1798938123250;
constexpr std::uint32_t kGrey = 0xFF808080;

TimeStamp stampOf(const std::string& format,
                  TimeStamp::Corner corner = TimeStamp::Corner::BottomRight) {
  Result<TimeStamp> stamp = TimeStamp::make(format, corner);
  EXPECT_TRUE(stamp.ok()) << stamp.error();
  return std::move(stamp).value();
}

TEST(TimeStamp, WritesTheTimeAsTheCamerasClockShowedItInEachZone) {
  struct Case {
    const char* zone;
    const char* expected;
  };
  const Case cases[] = {{"Europe/Berlin", "2027-01-03 02:02:03 +0100 CET"},
                        {"America/New_York", "2027-01-02 20:02:03 -0500 EST"}};
  const TimeStamp stamp = stampOf("%Y-%m-%d %H:%M:%S %z %Z");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.zone);
    ScopedEnvironment zone("TZ", c.zone);
    EXPECT_EQ(stamp.text(FrameTime::at(kMoment)), c.expected);
  }
  // A frame taken in Berlin reads as Berlin's clock showed it, wherever it is rendered.
  ScopedEnvironment zone("TZ", "America/New_York");
  EXPECT_EQ(stampOf("%Y-%m-%d %H:%M %z").text(FrameTime{kMoment, 3600}), "2027-01-03 02:02 +0100");
}

TEST(TimeStamp, RefusesAnEmptyFormatAndKnowsTheFourCorners) {
  EXPECT_EQ(TimeStamp::make("", TimeStamp::Corner::TopLeft).error(),
            "The stamp's format is empty.");
  EXPECT_EQ(TimeStamp::cornerNamed("top-left"), TimeStamp::Corner::TopLeft);
  EXPECT_EQ(TimeStamp::cornerNamed("top-right"), TimeStamp::Corner::TopRight);
  EXPECT_EQ(TimeStamp::cornerNamed("bottom-left"), TimeStamp::Corner::BottomLeft);
  EXPECT_EQ(TimeStamp::cornerNamed("bottom-right"), TimeStamp::Corner::BottomRight);
  EXPECT_EQ(TimeStamp::cornerNamed("middle"), std::nullopt);
}

struct Box {
  int left, top, right, bottom;  // right and bottom exclusive
  bool holds(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
};

// On 320 x 240 the text is 12 pixels high (5 % of the height) with a margin of 6: it keeps to a
// band of 30 rows along its edge, to its half of the width, and off the last 6 pixels.
TEST(TimeStamp, DrawsWhiteTextWithADarkOutlineInsideItsCornerAndNowhereElse) {
  struct Case {
    TimeStamp::Corner corner;
    Box box;
  };
  const Case cases[] = {{TimeStamp::Corner::TopLeft, {6, 6, 160, 30}},
                        {TimeStamp::Corner::TopRight, {160, 6, 314, 30}},
                        {TimeStamp::Corner::BottomLeft, {6, 210, 160, 234}},
                        {TimeStamp::Corner::BottomRight, {160, 210, 314, 234}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.corner));
    Bitmap picture(320, 240, true, kGrey);
    ASSERT_TRUE(stampOf("%Y-%m-%d %H:%M", c.corner).draw(picture, FrameTime{kMoment, 0}).ok());
    int changed = 0, white = 0, dark = 0;
    for (int y = 0; y < 240; ++y) {
      for (int x = 0; x < 320; ++x) {
        const std::uint32_t pixel = picture.pixel(x, y);
        if (pixel == kGrey) continue;
        ++changed;
        EXPECT_TRUE(c.box.holds(x, y)) << "changed at " << x << "," << y;
        if (pixel == 0xFFFFFFFF) ++white;
        if ((pixel & 0xFF) < 0x30) ++dark;
      }
    }
    EXPECT_GT(white, 50);
    EXPECT_GT(dark, 50);
    EXPECT_GT(changed, 500);
  }
}

TEST(TimeStamp, GrowsWithThePictureAndShowsTheTimeItIsGiven) {
  const TimeStamp stamp = stampOf("%H:%M");
  // Twice the height, about twice the text: the stamped rows of 480 reach four times the area.
  auto stampedPixels = [&](int width, int height, FrameTime time) {
    Bitmap picture(width, height, true, kGrey);
    EXPECT_TRUE(stamp.draw(picture, time).ok());
    return picture;
  };
  auto countChanged = [](const Bitmap& picture) {
    int changed = 0;
    for (std::uint32_t pixel : picture.pixels()) changed += pixel != kGrey;
    return changed;
  };
  const int small = countChanged(stampedPixels(320, 240, {kMoment, 0}));
  const int large = countChanged(stampedPixels(640, 480, {kMoment, 0}));
  EXPECT_GT(large, 3 * small);
  EXPECT_LT(large, 5 * small);
  // Another minute, other pixels.
  EXPECT_NE(stampedPixels(320, 240, {kMoment, 0}).pixels(),
            stampedPixels(320, 240, {kMoment + 60000, 0}).pixels());
}

}  // namespace
}  // namespace kadrel

#include <gtest/gtest.h>

#include "capture/CapturePlan.h"

namespace kadrel {
namespace {

CapturePlan planOf(long long intervalMs, std::optional<long long> frames, std::uint64_t frameBytes,
                   std::uint64_t freeBytes) {
  CapturePlan plan;
  plan.intervalMs = intervalMs;
  plan.frames = frames;
  plan.frameBytes = frameBytes;
  plan.freeBytes = freeBytes;
  plan.storage = "/media/pi/Kadrel";
  return plan;
}

TEST(CapturePlan, CountsTheFirstFrameAndOnePerInterval) {
  const std::vector<std::tuple<long long, long long, long long>> cases = {
      {8 * 3600 * 1000, 10000, 2880},
      {95000, 10000, 10},
      {5000, 10000, 1},
      {0, 10000, 1},
  };
  for (const auto& [durationMs, intervalMs, frames] : cases) {
    EXPECT_EQ(CapturePlan::framesIn(durationMs, intervalMs), frames) << durationMs;
  }
}

TEST(CapturePlan, SaysWhatTheFramesTakeAndWarnsWhenTheyDoNotFit) {
  const CapturePlan fits = planOf(10000, 2880, 1500000, 5ull << 30);
  EXPECT_EQ(fits.lines(),
            (std::vector<std::string>{"2880 frames, 1m36s of video at 30 fps",
                                      "4.0 GB for the frames at 1.4 MB a frame; 5120 Mb free in "
                                      "/media/pi/Kadrel"}));
  EXPECT_EQ(fits.warning(), std::nullopt);

  const CapturePlan tight = planOf(10000, 2880, 1500000, 4ull << 30);
  EXPECT_EQ(tight.warning(),
            "The frames will not fit: 4.0 GB needed, 4096 Mb free in /media/pi/Kadrel");

  CapturePlan window = planOf(60000, 600, 2048, 1 << 20);
  window.atMost = true;
  window.framesPerSecond = 12.5;
  EXPECT_EQ(window.lines(),
            (std::vector<std::string>{"up to 600 frames, 48s of video at 12.5 fps",
                                      "up to 1.2 MB for the frames at 2.0 KB a frame; 1 Mb free in "
                                      "/media/pi/Kadrel"}));
  EXPECT_TRUE(window.warning().has_value());
}

TEST(CapturePlan, ACaptureWithoutAnEndIsCountedByTheHour) {
  // 360 frames of 3 MB an hour; 100 GB hold a little over 94 hours.
  EXPECT_EQ(planOf(10000, std::nullopt, 3ull << 20, 100ull << 30).lines(),
            (std::vector<std::string>{"360 frames an hour, 12s of video at 30 fps",
                                      "1.1 GB an hour at 3.0 MB a frame; 102400 Mb free in "
                                      "/media/pi/Kadrel, room for 94h"}));
  // Under an hour's room, whole minutes.
  EXPECT_EQ(planOf(10000, std::nullopt, 3ull << 20, 600ull << 20).lines()[1],
            "1.1 GB an hour at 3.0 MB a frame; 600 Mb free in /media/pi/Kadrel, room for 33m");
  EXPECT_EQ(planOf(10000, std::nullopt, 3ull << 20, 0).warning(), std::nullopt);
}

}  // namespace
}  // namespace kadrel

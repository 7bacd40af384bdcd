#include <gtest/gtest.h>

#include "format/Duration.h"

namespace kadrel {
namespace {

TEST(Duration, ReadsNumbersWithUnitsLargestFirst) {
  const std::vector<std::pair<std::string, long long>> cases = {
      {"10s", 10},      {"5m", 300}, {"8h", 28800}, {"1h30m", 5400},     {"2m30s", 150},
      {"1h0m5s", 3605}, {"90s", 90}, {"0s", 0},     {"99999m", 5999940},
  };
  for (const auto& [text, seconds] : cases) {
    const Result<long long> read = parseDurationSeconds(text);
    ASSERT_TRUE(read.ok()) << text << ": " << read.error();
    EXPECT_EQ(*read, seconds) << text;
  }
}

TEST(Duration, SaysWhatIsWrongWithAText) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", "it is empty"},
      {"soon", "it does not start with a number"},
      {"10", "10 has no unit (h, m or s)"},
      {"1h30", "30 has no unit (h, m or s)"},
      {"8d", "'d' is not a unit (h, m or s)"},
      {"1m1h", "the units go h, m, s, each once"},
      {"5s5s", "the units go h, m, s, each once"},
      {"1hm", "'m' has no number before it"},
      {"-5s", "it does not start with a number"},
      {"5 s", "' ' is not a unit (h, m or s)"},
      {"99999999999999999999s", "the number is too large"},
  };
  for (const auto& [text, problem] : cases) {
    const Result<long long> read = parseDurationSeconds(text);
    EXPECT_FALSE(read.ok()) << text;
    EXPECT_EQ(read.error(), problem) << text;
  }
}

TEST(Duration, WritesLengthsInTheFormItReads) {
  const std::vector<std::pair<double, std::string>> cases = {
      {96, "1m36s"}, {5400, "1h30m"}, {28800, "8h"}, {3605, "1h5s"},
      {10, "10s"},   {0, "0s"},       {3.2, "3.2s"}, {0.0667, "0.1s"},
  };
  for (const auto& [seconds, text] : cases) EXPECT_EQ(durationText(seconds), text) << seconds;
}

}  // namespace
}  // namespace kadrel

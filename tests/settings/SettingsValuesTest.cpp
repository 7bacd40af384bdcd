/*
 * Checks how stored setting texts become numbers and how resolutions are turned into labels and
 * back.
 */
#include "settings/SettingsValues.h"

#include <gtest/gtest.h>

namespace kadrel {
namespace {

// Blanks in front are skipped and reading stops at the first character that is not a digit, so "1
// 2" gives 1 and "-3" gives 0. Results are capped at 1000000000, even for digits too many for a
// long long.
TEST(SettingsValues, StoredNumbersReadTheSameForEveryReader) {
  const struct {
    const char* stored;
    long long expected;
  } cases[] = {
      {"7", 7},
      {" 7 ", 7},
      {"\t12\n", 12},
      {"05", 5},
      {"0030", 30},
      {"", 0},
      {"   ", 0},
      {"0", 0},
      {"12abc", 12},
      {"abc", 0},
      {"-3", 0},
      {"+3", 0},
      {"1 2", 1},
      {"99999", 99999},
      {"1000000000", 1000000000},
      {"1000000001", 1000000000},
      {"99999999999999999999999999", 1000000000},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SettingsValues::number(c.stored), c.expected) << '"' << c.stored << '"';
  }
}

TEST(SettingsValues, ResolutionsReadBothWaysAndUnknownOnesAreTheSmallest) {
  const struct {
    const char* value;
    const char* label;
  } known[] = {{"360x240", "240p"}, {"480x320", "320p"}, {"720x480", "480p"}, {"1080x720", "720p"}};
  for (const auto& k : known) {
    EXPECT_EQ(SettingsValues::resolutionLabel(k.value), k.label);
    EXPECT_EQ(SettingsValues::resolutionValue(k.label), k.value);
  }
  // The fallback is not reversible: 1920x1080 becomes "240p", which turns back into 360x240.
  EXPECT_EQ(SettingsValues::resolutionLabel("1920x1080"), "240p");
  EXPECT_EQ(SettingsValues::resolutionLabel(""), "240p");
  EXPECT_EQ(SettingsValues::resolutionValue("1080p"), "360x240");
}

}  // namespace
}  // namespace kadrel

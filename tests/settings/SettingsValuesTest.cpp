#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "settings/SettingsValues.h"

namespace kadrel {
namespace {

TEST(SettingsValues, StoredNumbersReadOneWay) {
  struct Case {
    std::string text;
    long long number;
  };
  for (const Case& c : std::vector<Case>{{"7", 7},
                                         {" 7 ", 7},
                                         {"\t12", 12},
                                         {"05", 5},
                                         {"", 0},
                                         {"   ", 0},
                                         {"abc", 0},
                                         {"-3", 0},
                                         {"12abc", 12},
                                         {"99999", 99999},
                                         {"1000000000", 1000000000},
                                         {"1000000001", 1000000000},
                                         {"99999999999999999999999", 1000000000}}) {
    EXPECT_EQ(settingNumber(c.text), c.number) << "'" << c.text << "'";
  }
}

}  // namespace
}  // namespace kadrel

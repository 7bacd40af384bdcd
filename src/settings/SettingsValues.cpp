#include "settings/SettingsValues.h"

#include <algorithm>

namespace kadrel {

namespace {
constexpr long long kLargestNumber = 1'000'000'000;
}  // namespace

long long settingNumber(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return 0;
  long long value = 0;
  for (const char c : text.substr(first)) {
    if (c < '0' || c > '9') break;
    value = std::min(value * 10 + (c - '0'), kLargestNumber);
  }
  return value;
}

}  // namespace kadrel

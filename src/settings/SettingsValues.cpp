#include "settings/SettingsValues.h"

#include <algorithm>

namespace kadrel {

namespace {

bool isBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

}  // namespace

long long SettingsValues::number(std::string_view text) {
  const auto first = std::find_if_not(text.begin(), text.end(), isBlank);
  long long value = 0;
  for (auto it = first; it != text.end() && *it >= '0' && *it <= '9'; ++it) {
    value = std::min(value * 10 + (*it - '0'), kLargestNumber);
  }
  return value;
}

std::string SettingsValues::resolutionLabel(std::string_view value) {
  for (const Resolution& resolution : kResolutions) {
    if (value == resolution.value) return resolution.label;
  }
  return kResolutions.front().label;
}

std::string SettingsValues::labelOf(std::span<const Choice> choices, const std::string& value) {
  for (const Choice& choice : choices) {
    if (value == choice.value) return tr(choice.label);
  }
  return value;
}

std::string SettingsValues::resolutionValue(std::string_view label) {
  for (const Resolution& resolution : kResolutions) {
    if (label == resolution.label) return resolution.value;
  }
  return kResolutions.front().value;
}

}  // namespace kadrel

#pragma once

#include <array>
#include <string>
#include <string_view>

namespace kadrel {

// How stored setting texts read as values, in one place for every reader: the settings screens,
// the capture engine and the render.
class SettingsValues {
 public:
  // A stored number: blanks around it are ignored and reading stops at the first character
  // that is not a digit, so " 7 " is 7, "05" is 5 and an empty text 0. Larger numbers are
  // capped at kLargestNumber.
  static long long number(std::string_view text);
  static constexpr long long kLargestNumber = 1'000'000'000;

  // The capture resolutions: stored value ("720x480") and shown label ("480p"), smallest first.
  struct Resolution {
    const char* value;
    const char* label;
  };
  static constexpr std::array<Resolution, 4> kResolutions = {
      {{"360x240", "240p"}, {"480x320", "320p"}, {"720x480", "480p"}, {"1080x720", "720p"}}};
  // The label of a stored resolution; an unknown one reads as the smallest ("240p").
  static std::string resolutionLabel(std::string_view value);
  // The stored value of a label; an unknown label gives the smallest ("360x240").
  static std::string resolutionValue(std::string_view label);
};

}  // namespace kadrel

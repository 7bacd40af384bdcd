#pragma once

#include <array>
#include <span>
#include <string>
#include <string_view>

#include "platform/Translation.h"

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

  // A value a setting stores and the label a screen shows for it.
  struct Choice {
    const char* value;
    const char* label;
  };
  // The capture resolutions: stored value ("720x480") and shown label ("480p"), smallest first.
  using Resolution = Choice;
  static constexpr std::array<Resolution, 4> kResolutions = {
      {{"360x240", "240p"}, {"480x320", "320p"}, {"720x480", "480p"}, {"1080x720", "720p"}}};
  // The daily windows of captureWindow that the settings screen offers; empty is all day.
  static constexpr std::array<Choice, 3> kCaptureWindows = {
      {{"", trMark("All day")},
       {"sunrise-sunset", trMark("Sunrise to sunset")},
       {"dawn-dusk", trMark("Dawn to dusk")}}};
  // The time stamps (strftime formats) of stamp that the settings screen offers; empty is none.
  static constexpr std::array<Choice, 3> kStamps = {{{"", trMark("Off")},
                                                     {"%Y-%m-%d %H:%M", trMark("Date and time")},
                                                     {"%H:%M", trMark("Time")}}};
  // The translated label of a stored value among choices; a value none offers (written by hand,
  // such as "sunrise-30m-sunset+15m") shows as it is stored.
  static std::string labelOf(std::span<const Choice> choices, const std::string& value);
  // The label of a stored resolution; an unknown one reads as the smallest ("240p").
  static std::string resolutionLabel(std::string_view value);
  // The stored value of a label; an unknown label gives the smallest ("360x240").
  static std::string resolutionValue(std::string_view label);
};

}  // namespace kadrel

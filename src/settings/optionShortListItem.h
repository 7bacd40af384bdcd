#pragma once

#include "settings/optionListItem.h"

namespace kadrel {

// The shorter choice row of long lists (the upload categories).
class optionShortListItem : public optionListItem {
 public:
  optionShortListItem(const std::string& title, std::string value, double width, Stage& stage)
      : optionListItem(title, std::move(value), width, stage, "optionShortListItem", kHeight) {}

  static constexpr double kHeight = 42;
};

}  // namespace kadrel

#pragma once

#include <string>

#include "ui/Part.h"
#include "ui/Stage.h"

namespace kadrel {

// A choice of the option picker: its shown text itemTitle, a mark checkClip (look 1 not
// chosen, look 2 chosen) and the value it stands for. Pressing it raises the row event.
class optionListItem : public Part {
 public:
  optionListItem(const std::string& title, std::string value, double width, Stage& stage,
                 const std::string& name = "optionListItem", double rowHeight = kHeight);

  static constexpr double kHeight = 60;

  void setChosen(bool chosen);
  bool chosen() const;
  const std::string& title() const;

  const std::string itemData;

 private:
  Part* itemTitle_;
  Part* checkClip_;
};

}  // namespace kadrel

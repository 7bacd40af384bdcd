#include "settings/optionListItem.h"

#include "settings/listRegularClip.h"
#include "ui/Theme.h"
#include "ui/Widgets.h"

namespace kadrel {

namespace {

constexpr double kPadding = 18;
constexpr double kMarkSize = 24;

}  // namespace

optionListItem::optionListItem(const std::string& title, std::string value, double rowWidth,
                               Stage& stage, const std::string& rowName, double rowHeight)
    : Part(rowName), itemData(std::move(value)) {
  width = rowWidth;
  height = rowHeight;
  Part& background = add("listItemBackgroundClip", PartKind::Shape);
  background.width = rowWidth;
  background.height = rowHeight;
  background.handCursor = true;
  background.looks = {Look::filled(0x00000000), Look::filled(theme::kRowPressed)};
  itemTitle_ = &widgets::addLabel(*this, "itemTitle", title, kPadding, 0,
                                  rowWidth - 3 * kPadding - kMarkSize, rowHeight, theme::kBodySize,
                                  theme::kText);
  checkClip_ = &add("checkClip", PartKind::Shape);
  checkClip_->setBounds(rowWidth - kPadding - kMarkSize, (rowHeight - kMarkSize) / 2, kMarkSize,
                        kMarkSize);
  checkClip_->cornerRadius = kMarkSize / 2;
  checkClip_->touchable = false;
  checkClip_->looks = {Look::filled(0x00000000, theme::kRowLine, 2),
                       Look::filled(theme::kAccent, theme::kAccent, 2)};

  widgets::pressedWhileHeld(background, stage);
  background.addEventListener(events::MOUSE_DOWN,
                              [this](Event&) { listRegularClip::dispatchRowClick(*this); });
}

void optionListItem::setChosen(bool chosen) {
  checkClip_->look = chosen ? 2 : 1;
}

bool optionListItem::chosen() const {
  return checkClip_->look == 2;
}

const std::string& optionListItem::title() const {
  return itemTitle_->text;
}

}  // namespace kadrel

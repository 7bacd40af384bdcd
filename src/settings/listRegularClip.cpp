#include "settings/listRegularClip.h"

#include <algorithm>

#include "format/Text.h"
#include "settings/KadrelListEvent.h"
#include "ui/Theme.h"
#include "ui/Widgets.h"

namespace kadrel {

namespace {

constexpr double kCardRadius = 14;
constexpr double kLineInset = 18;

}  // namespace

listRegularClip::listRegularClip(double clipWidth) : Part("listRegularClip") {
  width = clipWidth;
  headerTitle_ = &widgets::addLabel(*this, "headerTitle", {}, 6, 0, clipWidth - 12, kHeaderHeight,
                                    theme::kSmallSize, theme::kAccent);
  headerTitle_->bold = true;
  card_ = &add("listBackgroundClip", PartKind::Shape);
  card_->y = kHeaderHeight;
  card_->width = clipWidth;
  card_->cornerRadius = kCardRadius;
  card_->shadow = true;
  card_->touchable = false;
  card_->looks = {Look::filled(theme::kRow, theme::kRowLine, 1)};
  container_ = &add("listContainerClip");
  container_->y = kHeaderHeight;
  container_->width = clipWidth;
  fitCard();
}

void listRegularClip::createListItems(const std::string& header,
                                      std::vector<std::unique_ptr<Part>> rows) {
  headerTitle_->text = upperCased(header);
  listItemData.clear();
  container_->removeChildren();
  startY = 0;
  for (auto& row : rows) {
    row->y = startY;
    startY += row->height + 1;
    listItemData.push_back(&container_->add(std::move(row)));
  }
  fitCard();
}

void listRegularClip::dispatchRowClick(Part& row) {
  Part* container = row.parent();
  Part* list = container ? container->parent() : nullptr;
  if (!list) return;
  KadrelListEvent event(row);
  list->dispatchEvent(event);
}

void listRegularClip::fitCard() {
  const double rowsHeight = std::max(0.0, startY - 1);
  container_->height = rowsHeight;
  card_->height = rowsHeight;
  card_->removeChildren();
  // Hairlines in the one-pixel gaps between rows.
  for (std::size_t i = 0; i + 1 < listItemData.size(); ++i) {
    const Part& row = *listItemData[i];
    Part& line = card_->add("rowLine", PartKind::Shape);
    line.setBounds(kLineInset, row.y + row.height, width - 2 * kLineInset, 1);
    line.touchable = false;
    line.looks = {Look::filled(theme::kRowLine)};
  }
  height = kHeaderHeight + rowsHeight;
}

}  // namespace kadrel

#include "library/LibraryList.h"

#include <algorithm>
#include <cmath>

namespace kadrel {

namespace {
constexpr double kRowHeight = capturedListItemRenderer::kHeight;
}  // namespace

LibraryList::LibraryList(Stage& stage, double width, double height, RowFactory makeRow)
    : Scroller("videoList", stage, width, height), makeRow_(std::move(makeRow)) {
  auto content = std::make_unique<Part>("videoListContent");
  content->width = width;
  content_ = &setContent(std::move(content));
  onScroll = [this] { bindRows(false); };
}

void LibraryList::setData(std::vector<FileEntry> entries) {
  entries_ = std::move(entries);
  content_->height = static_cast<double>(entries_.size()) * kRowHeight;
  scrollTo(scrollOffset());
  makeRows();
  bindRows(true);
}

void LibraryList::setViewHeight(double viewHeight) {
  height = viewHeight;
  scrollTo(scrollOffset());
  makeRows();
  bindRows(false);
}

// One row per slot of the viewport, and one more for the row half scrolled in.
void LibraryList::makeRows() {
  const auto wanted = static_cast<std::size_t>(std::ceil(height / kRowHeight)) + 1;
  while (rows_.size() < wanted) {
    auto row = makeRow_();
    row->visible = false;
    rows_.push_back(static_cast<videoListSkin*>(&content_->add(std::move(row))));
    bound_.push_back(-1);
  }
}

// A row whose entry is still in view keeps it, also when the window's size changed the number
// of rows: a row with its menu open goes on showing the entry the menu is for. The entries that
// came into view take the rows whose entries left it.
void LibraryList::bindRows(bool refresh) {
  if (rows_.empty()) return;
  const auto first = static_cast<std::size_t>(scrollOffset() / kRowHeight);
  const std::size_t last = std::min(first + rows_.size(), entries_.size());
  const auto inView = [&](int index) {
    return index >= 0 && static_cast<std::size_t>(index) >= first &&
           static_cast<std::size_t>(index) < last;
  };
  std::vector<bool> shown(last > first ? last - first : 0, false);
  std::vector<std::size_t> free;
  for (std::size_t slot = 0; slot < rows_.size(); ++slot) {
    if (inView(bound_[slot])) {
      shown[static_cast<std::size_t>(bound_[slot]) - first] = true;
      if (refresh) rows_[slot]->bind(entries_[static_cast<std::size_t>(bound_[slot])]);
    } else {
      free.push_back(slot);
    }
  }
  auto nextFree = free.begin();
  for (std::size_t i = first; i < last; ++i) {
    if (shown[i - first]) continue;
    const std::size_t slot = *nextFree++;
    bound_[slot] = static_cast<int>(i);
    rows_[slot]->bind(entries_[i]);
  }
  for (; nextFree != free.end(); ++nextFree) bound_[*nextFree] = -1;
  for (std::size_t slot = 0; slot < rows_.size(); ++slot) {
    videoListSkin& row = *rows_[slot];
    row.visible = bound_[slot] >= 0;
    if (row.visible) row.y = static_cast<double>(bound_[slot]) * kRowHeight;
  }
}

int LibraryList::rowIndex(const videoListSkin& row) const {
  for (std::size_t slot = 0; slot < rows_.size(); ++slot) {
    if (rows_[slot] == &row) return bound_[slot];
  }
  return -1;
}

videoListSkin* LibraryList::rowFor(std::size_t index) const {
  for (std::size_t slot = 0; slot < rows_.size(); ++slot) {
    if (bound_[slot] == static_cast<int>(index)) return rows_[slot];
  }
  return nullptr;
}

}  // namespace kadrel

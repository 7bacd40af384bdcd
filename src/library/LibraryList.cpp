#include "library/LibraryList.h"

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

// Entry i goes to row i modulo the number of rows, so a row that stays on screen keeps its
// entry while the list scrolls.
void LibraryList::bindRows(bool refresh) {
  if (rows_.empty()) return;
  const auto first = static_cast<std::size_t>(scrollOffset() / kRowHeight);
  for (std::size_t i = first; i < first + rows_.size(); ++i) {
    const std::size_t slot = i % rows_.size();
    videoListSkin& row = *rows_[slot];
    if (i >= entries_.size()) {
      row.visible = false;
      bound_[slot] = -1;
      continue;
    }
    row.visible = true;
    row.y = static_cast<double>(i) * kRowHeight;
    if (!refresh && bound_[slot] == static_cast<int>(i)) continue;
    bound_[slot] = static_cast<int>(i);
    row.bind(entries_[i]);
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

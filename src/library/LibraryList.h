#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "library/videoListSkin.h"
#include "platform/Files.h"
#include "ui/Scroller.h"

namespace kadrel {

// The list control of the library: a scroller over one row per entry, in order. Only the rows
// that the viewport shows exist; they are made once and bound to other entries as the list
// scrolls, so the list costs the same for ten entries and for ten thousand.
class LibraryList : public Scroller {
 public:
  using RowFactory = std::function<std::unique_ptr<videoListSkin>()>;

  LibraryList(Stage& stage, double width, double height, RowFactory makeRow);

  // Shows these entries, binding every shown row afresh; the offset is kept where it still fits.
  void setData(std::vector<FileEntry> entries);
  const std::vector<FileEntry>& data() const { return entries_; }
  // Fits the viewport to a new height, making rows when more are shown.
  void setViewHeight(double height);

  // The rows made so far, in no particular order; each is bound to the entry at rowIndex().
  const std::vector<videoListSkin*>& rows() const { return rows_; }
  // The entry a row shows, or -1 for a row with none.
  int rowIndex(const videoListSkin& row) const;
  // The row that shows the entry, or nothing when the entry is off screen.
  videoListSkin* rowFor(std::size_t index) const;

  // The entry whose row was selected, or -1.
  int selectedIndex = -1;

 private:
  void makeRows();
  void bindRows(bool refresh);

  RowFactory makeRow_;
  Part* content_;
  std::vector<FileEntry> entries_;
  std::vector<videoListSkin*> rows_;
  std::vector<int> bound_;
};

}  // namespace kadrel

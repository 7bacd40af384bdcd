#pragma once

#include <memory>
#include <string>
#include <vector>

#include "ui/Part.h"

namespace kadrel {

// A titled card of rows: the header text headerTitle above a rounded card whose container
// listContainerClip stacks the rows one below the other, one pixel apart.
class listRegularClip : public Part {
 public:
  explicit listRegularClip(double width);

  static constexpr double kHeaderHeight = 32;

  // Shows the header upper-cased and replaces the rows by these, top to bottom.
  void createListItems(const std::string& header, std::vector<std::unique_ptr<Part>> rows);
  // Dispatches the row event for a pressed row on its list clip (the parent of the row's
  // container), where the section or the picker listens.
  static void dispatchRowClick(Part& row);

  // The rows in order, by which callers address them by index.
  std::vector<Part*> listItemData;
  // Where the next row goes inside the container.
  double startY = 0;

 private:
  void fitCard();

  Part* headerTitle_;
  Part* card_;
  Part* container_;
};

}  // namespace kadrel

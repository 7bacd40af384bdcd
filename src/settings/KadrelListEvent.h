#pragma once

#include "ui/Event.h"

namespace kadrel {

class Part;

// A row of a sectioned list was pressed. Dispatched on the row's list clip, not bubbling.
struct KadrelListEvent : Event {
  static constexpr const char* LIST_ITEM_CLICK = "listItemClick";

  explicit KadrelListEvent(Part& row) : Event(LIST_ITEM_CLICK), listItemData(&row) {}

  Part* listItemData;
};

}  // namespace kadrel

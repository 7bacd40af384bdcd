#pragma once

#include "ui/Event.h"

namespace kadrel {

// The capture menu's report of a tapped option; the option's name tells which one it is, its
// label the resolution name.
struct CaptureItemEvent : Event {
  static constexpr const char* ITEM_CHANGED = "itemChanged";

  CaptureItemEvent(std::string type, Part* listItemData)
      : Event(std::move(type)), listItemData(listItemData) {}

  Part* listItemData;
};

}  // namespace kadrel

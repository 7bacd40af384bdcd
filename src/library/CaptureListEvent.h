#pragma once

#include <string>
#include <variant>

#include "ui/Event.h"

namespace kadrel {

class Part;

// A library row was tapped (the payload is its panel) or one of its menu or confirmation buttons
// was (the payload is the action code). Does not bubble.
struct CaptureListEvent : Event {
  static constexpr const char* LIST_ITEM_CLICK = "listItemClick";
  static constexpr const char* LIST_MENU_CLICK = "listMenuClick";

  static constexpr const char* ITEM_PLAY = "itemPlay";
  static constexpr const char* ITEM_PREVIEW = "itemPreview";
  static constexpr const char* ITEM_RENDER = "itemRender";
  static constexpr const char* ITEM_SHARE = "itemShare";
  static constexpr const char* ITEM_UPLOAD = "itemUpload";
  static constexpr const char* ITEM_DELETE = "itemDelete";
  static constexpr const char* ITEM_CANCEL = "itemCancel";
  static constexpr const char* ITEM_CONFIRM = "itemConfirm";
  static constexpr const char* ITEM_CONFIRM_CANCEL = "itemConfirmCancel";

  using Payload = std::variant<Part*, std::string>;

  CaptureListEvent(std::string type, Payload listItemData)
      : Event(std::move(type)), listItemData(std::move(listItemData)) {}

  // The action code of a LIST_MENU_CLICK; empty for a LIST_ITEM_CLICK.
  std::string code() const {
    const auto* text = std::get_if<std::string>(&listItemData);
    return text ? *text : std::string();
  }

  Payload listItemData;
};

}  // namespace kadrel

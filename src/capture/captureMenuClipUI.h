#pragma once

#include <memory>
#include <string>

#include "capture/CaptureItemEvent.h"
#include "format/Xml.h"
#include "platform/EventLoop.h"
#include "ui/PanelHost.h"

namespace kadrel {

// The wrapper of the capture menu captureMenuClip: a column of five items (record, frames,
// resolution, storage, cancel) with two panels that slide out beside it, laid out for the phone
// held sideways. The menu opens and closes its panels and reports a tapped option with
// "itemChanged"; this wrapper applies the option to the settings copy it is given.
class captureMenuClipUI : public PanelHost {
 public:
  explicit captureMenuClipUI(EventLoop& loop);

  // The menu in its own (sideways) coordinates: a landscape 800 x 480 area.
  static constexpr double kMenuWidth = 800;
  static constexpr double kMenuHeight = 480;
  static constexpr double kColumnWidth = 150;
  static constexpr double kItemHeight = 96;
  static constexpr double kOptionWidth = 110;
  static constexpr double kSlideSeconds = 0.3;

  // The record the options change.
  void setSettings(std::shared_ptr<XmlRecord> settings) { settings_ = std::move(settings); }

  // Item taps: closes the open panel and opens the item's own when it was not the open one.
  void showOptionsHandler(Part& item);
  // Option taps: reports the option, then closes the open panel.
  void newItemOptionHandler(Part& option);
  // Applies a reported option to the settings copy and to the items.
  void itemChangedHandler(CaptureItemEvent& event);

  // The storage item's icon and text for "disk" or "memory".
  void showStorage(bool memory);
  Part& item(const std::string& name) { return getSource().get(name); }
  Part& itemText(const std::string& name) { return item(name).get("itemText"); }
  // The panel that is open, or nothing.
  Part* openPanel() const { return openPanel_; }

 private:
  void slide(Part& panel, bool open);

  EventLoop& loop_;
  std::shared_ptr<XmlRecord> settings_;
  Part* openPanel_ = nullptr;
};

}  // namespace kadrel

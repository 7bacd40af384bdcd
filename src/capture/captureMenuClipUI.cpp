#include "capture/captureMenuClipUI.h"

#include <array>

#include "platform/Translation.h"
#include "settings/SettingsValues.h"
#include "ui/Theme.h"
#include "ui/Tween.h"
#include "ui/Widgets.h"

namespace kadrel {

namespace {

constexpr std::uint32_t kItemFill = 0xFFE9EDF2;
constexpr std::uint32_t kItemHighlight = 0xFFFFE3C4;
constexpr std::uint32_t kItemLine = 0xFFCBD2DC;
constexpr std::uint32_t kItemTextColour = 0x4D4D4D;
constexpr std::uint32_t kPanelFill = 0xF0222D3B;

constexpr std::array<const char*, SettingsValues::kResolutions.size()> kResolutionOptions = {
    "captureResolutionOneOptions", "captureResolutionTwoOptions", "captureResolutionThreeOptions",
    "captureResolutionFourOptions"};

// A two-frame button: the second frame while the pointer is over it.
Part& addButton(Part& parent, const std::string& name, double x, double y, double width,
                double height, Look normal, Look highlight) {
  Part& button = parent.add(name, PartKind::Shape);
  button.setBounds(x, y, width, height);
  button.handCursor = true;
  button.highlightOnHover = true;
  button.childrenTouchable = false;
  button.looks = {std::move(normal), std::move(highlight)};
  return button;
}

Part& addIcon(Part& item, const std::string& name, std::vector<Look> looks, double size) {
  Part& icon = item.add(name, PartKind::Picture);
  icon.width = size;
  icon.height = size;
  icon.x = (item.width - size) / 2;
  icon.y = 10;
  icon.touchable = false;
  icon.looks = std::move(looks);
  return icon;
}

Part& addItem(Part& column, const std::string& name, int row) {
  return addButton(column, name, 0, row * captureMenuClipUI::kItemHeight,
                   captureMenuClipUI::kColumnWidth, captureMenuClipUI::kItemHeight,
                   Look::filled(kItemFill, kItemLine, 1),
                   Look::filled(kItemHighlight, kItemLine, 1));
}

// An item with an icon over a line of text.
Part& addTextItem(Part& column, const std::string& name, int row, const std::string& text) {
  Part& item = addItem(column, name, row);
  widgets::addLabel(item, "itemText", text, 2, 56, item.width - 4, 32, theme::kSmallSize,
                    kItemTextColour, TextAlign::Center);
  return item;
}

Part& addPanel(Part& menu, const std::string& name, int row, int options) {
  Part& panel = menu.add(name, PartKind::Shape);
  panel.width = options * captureMenuClipUI::kOptionWidth;
  panel.height = captureMenuClipUI::kItemHeight;
  panel.x = -panel.width + captureMenuClipUI::kColumnWidth;
  panel.y = row * captureMenuClipUI::kItemHeight;
  panel.cornerRadius = 12;
  panel.shadow = true;
  panel.looks = {Look::filled(kPanelFill)};
  return panel;
}

Part& addOption(Part& panel, const std::string& name, int index, const std::string& label) {
  Part& option =
      addButton(panel, name, index * captureMenuClipUI::kOptionWidth, 0,
                captureMenuClipUI::kOptionWidth, captureMenuClipUI::kItemHeight,
                Look::filled(0x00000000), Look::filled(theme::kAccentSoft, theme::kAccent, 1));
  option.cornerRadius = 12;
  widgets::addLabel(option, "itemText", label, 0, 0, option.width, option.height,
                    theme::kBodySize + 2, theme::kText, TextAlign::Center)
      .bold = true;
  return option;
}

std::unique_ptr<Part> makeMenu() {
  auto menu = std::make_unique<Part>("captureMenuClip");
  menu->width = captureMenuClipUI::kMenuWidth;
  menu->height = captureMenuClipUI::kMenuHeight;

  // The panels lie under the column, so that a closed panel hides behind it.
  Part& resolutions = addPanel(*menu, "captureResOptions", 2, 4);
  for (std::size_t i = 0; i < kResolutionOptions.size(); ++i) {
    addOption(resolutions, kResolutionOptions[i], static_cast<int>(i),
              SettingsValues::kResolutions[i].label);
  }
  Part& methods = addPanel(*menu, "captureMethodOptions", 3, 2);
  addOption(methods, "captureDiskOption", 0, tr("Disk"));
  addOption(methods, "captureMemoryOption", 1, tr("Memory"));

  Part& column = menu->add("captureMenuColumn", PartKind::Shape);
  column.width = captureMenuClipUI::kColumnWidth;
  column.height = captureMenuClipUI::kMenuHeight;
  column.looks = {Look::filled(kItemFill)};
  column.shadow = true;

  Part& record = addTextItem(column, "captureRecordClip", 0, tr("Record"));
  addIcon(record, "recordInsideClip",
          {Look::picture("captureRecordIcon", 0xFFE0483E),
           Look::picture("captureStopIcon", 0xFFE0483E)},
          40);
  Part& frames = addTextItem(column, "captureFramesClip", 1, "");
  addIcon(frames, "captureFramesIcon", {Look::picture("captureFramesIcon", 0xFF8D99AB)}, 40);
  Part& resolution = addTextItem(column, "captureResolutionClip", 2, "");
  addIcon(resolution, "captureResolutionIcon", {Look::picture("captureResolutionIcon", 0xFF8D99AB)},
          40);
  Part& storage = addTextItem(column, "captureDiskClip", 3, tr("Disk"));
  addIcon(storage, "captureModeIcon",
          {Look::picture("captureDiskIcon", 0xFF8D99AB),
           Look::picture("captureMemoryIcon", 0xFF8D99AB)},
          40);
  Part& cancel = addItem(column, "captureCancelClip", 4);
  Part& cancelIcon =
      addIcon(cancel, "captureCancelIcon", {Look::picture("captureCancelIcon", 0xFF4D4D4D)}, 56);
  cancelIcon.y = (cancel.height - cancelIcon.height) / 2;

  // Why a capture stopped early (look 1), or that it waits for its window to open (look 2);
  // hidden until the engine has something to say.
  Part& notice = menu->add("captureNoticeClip", PartKind::Shape);
  const double noticeLeft = captureMenuClipUI::kColumnWidth + 20;
  notice.setBounds(noticeLeft, captureMenuClipUI::kMenuHeight - 84,
                   captureMenuClipUI::kMenuWidth - noticeLeft - 20, 64);
  notice.cornerRadius = 10;
  notice.visible = false;
  notice.touchable = false;
  notice.looks = {Look::filled(theme::kDanger), Look::filled(theme::kAccent)};
  widgets::addLabel(notice, "itemText", "", 12, 0, notice.width - 24, notice.height,
                    theme::kBodySize, 0xFFFFFF, TextAlign::Center)
      .bold = true;

  // The offer to go on with a capture that a run which did not end left unfinished.
  Part& resume = addButton(*menu, "captureResumeClip", noticeLeft, 20, notice.width, 64,
                           Look::filled(theme::kAccent), Look::filled(theme::kAccentPressed));
  resume.cornerRadius = 10;
  resume.visible = false;
  widgets::addLabel(resume, "itemText", tr("Continue the last capture?"), 12, 0, resume.width - 24,
                    resume.height, theme::kBodySize, 0xFFFFFF, TextAlign::Center)
      .bold = true;
  return menu;
}

}  // namespace

captureMenuClipUI::captureMenuClipUI(EventLoop& loop)
    : PanelHost("captureMenuUI", makeMenu()), loop_(loop) {
  Part& menu = getSource();
  for (const char* name : {"captureRecordClip", "captureFramesClip", "captureResolutionClip",
                           "captureDiskClip", "captureCancelClip"}) {
    Part& item = menu.get(name);
    item.addEventListener(events::CLICK, [this, &item](Event&) { showOptionsHandler(item); });
  }
  for (const char* name : kResolutionOptions) {
    Part& option = menu.get(name);
    option.addEventListener(events::CLICK,
                            [this, &option](Event&) { newItemOptionHandler(option); });
  }
  for (const char* name : {"captureDiskOption", "captureMemoryOption"}) {
    Part& option = menu.get(name);
    option.addEventListener(events::CLICK,
                            [this, &option](Event&) { newItemOptionHandler(option); });
  }
  menu.addEventListener(CaptureItemEvent::ITEM_CHANGED, [this](Event& event) {
    itemChangedHandler(static_cast<CaptureItemEvent&>(event));
  });
}

void captureMenuClipUI::slide(Part& panel, bool open) {
  const double target = open ? kColumnWidth : -panel.width + kColumnWidth;
  Tween::to(loop_, panel, TweenProperty::X, target, kSlideSeconds);
}

void captureMenuClipUI::showOptionsHandler(Part& item) {
  Part* wasOpen = openPanel_;
  if (openPanel_) slide(*openPanel_, false);
  openPanel_ = nullptr;
  Part* own = nullptr;
  if (item.name == "captureResolutionClip") own = &getSource().get("captureResOptions");
  if (item.name == "captureDiskClip") own = &getSource().get("captureMethodOptions");
  if (own && own != wasOpen) {
    slide(*own, true);
    openPanel_ = own;
  }
}

void captureMenuClipUI::newItemOptionHandler(Part& option) {
  CaptureItemEvent event(CaptureItemEvent::ITEM_CHANGED, &option);
  getSource().dispatchEvent(event);
  if (openPanel_) slide(*openPanel_, false);
  openPanel_ = nullptr;
}

void captureMenuClipUI::showStorage(bool memory) {
  item("captureDiskClip").get("captureModeIcon").look = memory ? 2 : 1;
  itemText("captureDiskClip").text = memory ? tr("Memory") : tr("Disk");
}

void captureMenuClipUI::itemChangedHandler(CaptureItemEvent& event) {
  const Part* option = event.listItemData;
  if (!option || !settings_) return;
  if (option->name == "captureMemoryOption") {
    settings_->setValue("captureMethod", "memory");
    showStorage(true);
  } else if (option->name == "captureDiskOption") {
    showStorage(false);
    settings_->setValue("captureMethod", "disk");
  } else {
    const std::string& label = option->find("itemText")->text;
    itemText("captureResolutionClip").text = label;
    settings_->setValue("resolution", SettingsValues::resolutionValue(label));
  }
}

}  // namespace kadrel

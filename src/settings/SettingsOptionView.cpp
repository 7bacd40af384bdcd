#include "settings/SettingsOptionView.h"

#include <algorithm>

#include "platform/Translation.h"
#include "settings/CameraSetting.h"
#include "settings/KadrelListEvent.h"
#include "settings/SettingsView.h"
#include "settings/optionShortListItem.h"
#include "ui/PanelHost.h"
#include "ui/Theme.h"
#include "ui/Widgets.h"

namespace kadrel {

namespace {

const SettingsOptionTable& tableFor(const std::string& opener) {
  // An opener that no table knows shows an empty, untitled list that only goes back.
  static const SettingsOptionTable none;
  const SettingsOptionTable* table = SettingsOptionTable::find(opener);
  return table ? *table : none;
}

}  // namespace

SettingsOptionView::SettingsOptionView(AppContext& context, Settings& settings,
                                       std::vector<std::string>& currentCat, const ScreenData& data)
    : Screen("SettingsOptionView", data, tableFor(data.itemData).title),
      context_(context),
      settings_(settings),
      currentCat_(currentCat),
      table_(&tableFor(data.itemData)),
      _currentSetting(table_->element) {
  if (!_currentSetting.empty()) _settingsXML = SettingsView::workingCopy(settings_);
  const double width = context_.stage.width();
  Part& root = this->root();
  widgets::addBackground(root, width, context_.stage.height());
  widgets::addTitleBar(root, width, title(), [this] { backButtonClickHandler(); });
  buildList(width - 2 * kMargin);
  addDefinitionImage();
  if (table_->offersCameras) addCameraChoice(width - 2 * kMargin);
  setupSettings();
}

void SettingsOptionView::buildList(double width) {
  auto clip = std::make_unique<listRegularClip>(width);
  _optionList = clip.get();
  fillList();
  _optionList->addEventListener(KadrelListEvent::LIST_ITEM_CLICK, [this](Event& event) {
    itemClickHandler(
        static_cast<optionListItem&>(*static_cast<KadrelListEvent&>(event).listItemData));
  });
  auto scroller = std::make_unique<Scroller>("optionScroller", context_.stage, width, 0);
  scroller_ = scroller.get();
  scroller_->setContent(std::make_unique<PanelHost>("optionSettingsList", std::move(clip)));
  root().add(std::move(scroller));
}

void SettingsOptionView::fillList() {
  const double width = _optionList->width;
  std::vector<std::unique_ptr<Part>> rows;
  for (const auto& option : options()) {
    if (table_->isCategory()) {
      rows.push_back(
          std::make_unique<optionShortListItem>(option.label, option.value, width, context_.stage));
    } else {
      rows.push_back(
          std::make_unique<optionListItem>(option.label, option.value, width, context_.stage));
    }
  }
  _optionList->createListItems(tr(table_->header), std::move(rows));
}

std::vector<SettingsOptionTable::Option> SettingsOptionView::options() const {
  std::vector<SettingsOptionTable::Option> offered;
  for (const auto& option : table_->options) offered.push_back({tr(option.label), option.value});
  if (!table_->offersCameras) return offered;
  // Automatic first, then the devices found, the test pattern, and a camera chosen earlier that
  // none of these is (an address, a file, a device that is not there now).
  std::vector<SettingsOptionTable::Option> options{offered.front()};
  for (const CameraDevice& device : devices_) options.push_back({device.label, device.node});
  options.insert(options.end(), offered.begin() + 1, offered.end());
  const std::string current = CameraSetting::stored(*_settingsXML).text();
  const bool listed = std::any_of(options.begin(), options.end(),
                                  [&](const auto& option) { return option.value == current; });
  if (!listed) options.push_back({CameraSetting::label(current), current});
  return options;
}

void SettingsOptionView::addCameraChoice(double width) {
  searchNote_ = &widgets::addLabel(root(), "cameraSearchText", tr(kLookingText), 0, 0, width, 30,
                                   theme::kSmallSize, theme::kTextMuted);
  address_ = static_cast<cameraAddressClip*>(
      &root().add(std::make_unique<cameraAddressClip>(width, context_.stage)));
  address_->onChosen = [this](const std::string& name) { choose(name); };
  if (!context_.cameraSwitch) {
    searchNote_->text = tr(kNoDeviceText);
    return;
  }
  context_.cameraSwitch->findDevices(lifetime_.guard(
      [this](std::vector<CameraDevice> devices) { devicesFound(std::move(devices)); }));
}

void SettingsOptionView::devicesFound(std::vector<CameraDevice> devices) {
  devices_ = std::move(devices);
  searchNote_->text = devices_.empty() ? tr(kNoDeviceText) : "";
  fillList();
  setupSettings();
  layout(static_cast<int>(context_.stage.width()), static_cast<int>(context_.stage.height()));
}

void SettingsOptionView::addDefinitionImage() {
  if (table_->picture.empty()) return;
  definitionImage_ = &widgets::addPicture(root(), "definitionImage", table_->picture, 0, 0,
                                          kPictureWidth, kPictureHeight);
  definitionImage_->touchable = false;
}

void SettingsOptionView::layout(int width, int height) {
  widgets::fitChrome(root(), width, height, context_.stage);
  const double top = theme::kTitleBarHeight + kMargin;
  const double pictureSpace = definitionImage_ ? kPictureHeight + 2 * kMargin
                              : address_
                                  ? searchNote_->height + cameraAddressClip::kHeight + 2 * kMargin
                                  : 0;
  scroller_->x = (width - scroller_->width) / 2;
  scroller_->y = top;
  scroller_->height =
      std::max(0.0, std::min(_optionList->height, height - top - kMargin - pictureSpace));
  scroller_->scrollTo(scroller_->scrollOffset());
  if (definitionImage_) {
    definitionImage_->x = (width - kPictureWidth) / 2;
    definitionImage_->y = scroller_->y + scroller_->height + 2 * kMargin;
  }
  if (address_) {
    searchNote_->x = scroller_->x;
    searchNote_->y = scroller_->y + scroller_->height + kMargin;
    address_->x = scroller_->x;
    address_->y = searchNote_->y + searchNote_->height + kMargin;
  }
}

optionListItem& SettingsOptionView::row(std::size_t index) {
  return static_cast<optionListItem&>(*_optionList->listItemData.at(index));
}

void SettingsOptionView::setupSettings() {
  const bool category = table_->isCategory();
  if (category ? currentCat_.empty() : !_settingsXML) return;
  const std::string current = category                ? currentCat_.front()
                              : table_->offersCameras ? CameraSetting::stored(*_settingsXML).text()
                                                      : _settingsXML->value(_currentSetting);
  for (std::size_t i = 0; i < _optionList->listItemData.size(); ++i) {
    row(i).setChosen(row(i).itemData == current);
  }
}

void SettingsOptionView::itemClickHandler(optionListItem& row) {
  if (table_->isCategory()) {
    row.setChosen(true);
    currentCat_ = {row.itemData, row.title()};
    context_.nav.pop();
    return;
  }
  choose(row.itemData);
}

void SettingsOptionView::choose(const std::string& value) {
  _settingsXML->setValue(_currentSetting, value);
  setupSettings();
  context_.nav.pop();
}

void SettingsOptionView::backButtonClickHandler() {
  context_.nav.pop();
}

}  // namespace kadrel

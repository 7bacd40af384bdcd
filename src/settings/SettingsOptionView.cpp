#include "settings/SettingsOptionView.h"

#include <algorithm>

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
  setupSettings();
}

void SettingsOptionView::buildList(double width) {
  auto clip = std::make_unique<listRegularClip>(width);
  _optionList = clip.get();
  std::vector<std::unique_ptr<Part>> rows;
  for (const auto& option : table_->options) {
    if (table_->isCategory()) {
      rows.push_back(
          std::make_unique<optionShortListItem>(option.label, option.value, width, context_.stage));
    } else {
      rows.push_back(
          std::make_unique<optionListItem>(option.label, option.value, width, context_.stage));
    }
  }
  _optionList->createListItems(table_->header, std::move(rows));
  _optionList->addEventListener(KadrelListEvent::LIST_ITEM_CLICK, [this](Event& event) {
    itemClickHandler(
        static_cast<optionListItem&>(*static_cast<KadrelListEvent&>(event).listItemData));
  });
  auto scroller = std::make_unique<Scroller>("optionScroller", context_.stage, width, 0);
  scroller_ = scroller.get();
  scroller_->setContent(std::make_unique<PanelHost>("optionSettingsList", std::move(clip)));
  root().add(std::move(scroller));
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
  const double pictureSpace = definitionImage_ ? kPictureHeight + 2 * kMargin : 0;
  scroller_->x = (width - scroller_->width) / 2;
  scroller_->y = top;
  scroller_->height =
      std::max(0.0, std::min(_optionList->height, height - top - kMargin - pictureSpace));
  scroller_->scrollTo(scroller_->scrollOffset());
  if (definitionImage_) {
    definitionImage_->x = (width - kPictureWidth) / 2;
    definitionImage_->y = scroller_->y + scroller_->height + 2 * kMargin;
  }
}

optionListItem& SettingsOptionView::row(std::size_t index) {
  return static_cast<optionListItem&>(*_optionList->listItemData.at(index));
}

void SettingsOptionView::setupSettings() {
  const bool category = table_->isCategory();
  if (category ? currentCat_.empty() : !_settingsXML) return;
  const std::string current = category ? currentCat_.front() : _settingsXML->value(_currentSetting);
  for (std::size_t i = 0; i < _optionList->listItemData.size(); ++i) {
    row(i).setChosen(row(i).itemData == current);
  }
}

void SettingsOptionView::itemClickHandler(optionListItem& row) {
  if (table_->isCategory()) {
    row.setChosen(true);
    currentCat_ = {row.itemData, row.title()};
  } else {
    _settingsXML->setValue(_currentSetting, row.itemData);
    setupSettings();
  }
  context_.nav.pop();
}

void SettingsOptionView::backButtonClickHandler() {
  context_.nav.pop();
}

}  // namespace kadrel

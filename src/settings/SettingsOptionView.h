#pragma once

#include <memory>
#include <string>
#include <vector>

#include "settings/Settings.h"
#include "settings/SettingsOptionTable.h"
#include "settings/listRegularClip.h"
#include "settings/optionListItem.h"
#include "ui/AppContext.h"
#include "ui/Screen.h"
#include "ui/Scroller.h"

namespace kadrel {

// The option picker: the fixed choices of one setting (into the settings working copy) or of
// the upload category (into the upload form's category), with a mark on the current one. A
// press on a choice takes it and goes back.
class SettingsOptionView : public Screen {
 public:
  // currentCat is the upload form's category: empty, or [code, label].
  SettingsOptionView(AppContext& context, Settings& settings, std::vector<std::string>& currentCat,
                     const ScreenData& data);

  static constexpr double kMargin = 12;
  static constexpr double kPictureWidth = 440;
  static constexpr double kPictureHeight = 220;

  void layout(int width, int height) override;

  // Marks the row of the current value; leaves the marks alone while no category is chosen.
  void setupSettings();
  // Takes the pressed row's value and goes back.
  void itemClickHandler(optionListItem& row);
  void backButtonClickHandler();

  listRegularClip& optionList() { return *_optionList; }

 private:
  void buildList(double width);
  void addDefinitionImage();
  optionListItem& row(std::size_t index);

  AppContext& context_;
  Settings& settings_;
  std::vector<std::string>& currentCat_;
  const SettingsOptionTable* table_;
  std::shared_ptr<XmlRecord> _settingsXML;
  listRegularClip* _optionList = nullptr;
  std::string _currentSetting;
  Scroller* scroller_ = nullptr;
  Part* definitionImage_ = nullptr;
};

}  // namespace kadrel

#pragma once

#include "platform/Translation.h"

#include <memory>
#include <string>
#include <vector>

#include "platform/CameraDevices.h"
#include "settings/Settings.h"
#include "settings/SettingsOptionTable.h"
#include "settings/cameraAddressClip.h"
#include "settings/listRegularClip.h"
#include "settings/optionListItem.h"
#include "ui/AppContext.h"
#include "ui/Screen.h"
#include "ui/Scroller.h"

namespace kadrel {

// The option picker: the fixed choices of one setting (into the settings working copy) or of
// the upload category (into the upload form's category), with a mark on the current one. A
// press on a choice takes it and goes back. The camera choice also lists the video devices found
// (asked on a worker while the screen shows) and takes a typed address.
class SettingsOptionView : public Screen {
 public:
  // currentCat is the upload form's category: empty, or [code, label].
  SettingsOptionView(AppContext& context, Settings& settings, std::vector<std::string>& currentCat,
                     const ScreenData& data);

  static constexpr double kMargin = 12;
  static constexpr double kPictureWidth = 440;
  static constexpr double kPictureHeight = 220;
  static constexpr const char* kLookingText = trMark("Looking for cameras …");
  static constexpr const char* kNoDeviceText = trMark("No video device found");

  void layout(int width, int height) override;

  // Marks the row of the current value; leaves the marks alone while no category is chosen.
  void setupSettings();
  // Takes the pressed row's value and goes back.
  void itemClickHandler(optionListItem& row);
  void backButtonClickHandler();

  listRegularClip& optionList() { return *_optionList; }

 private:
  void buildList(double width);
  void fillList();
  std::vector<SettingsOptionTable::Option> options() const;
  void addDefinitionImage();
  void addCameraChoice(double width);
  void devicesFound(std::vector<CameraDevice> devices);
  void choose(const std::string& value);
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
  // The camera choice only.
  std::vector<CameraDevice> devices_;
  Part* searchNote_ = nullptr;
  cameraAddressClip* address_ = nullptr;
  Lifetime lifetime_;
};

}  // namespace kadrel

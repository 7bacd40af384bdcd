#pragma once

#include <memory>

#include "platform/Lifetime.h"
#include "settings/Settings.h"
#include "settings/SettingsSection.h"
#include "ui/AppContext.h"
#include "ui/Screen.h"
#include "ui/Scroller.h"

namespace kadrel {

// The settings screen: the camera, then the user settings in three sections, edited in the
// store's working copy and put into effect only by Save. Sections and Save scroll below the title
// bar, so Save is within reach on any display height.
class SettingsView : public Screen {
 public:
  SettingsView(AppContext& context, Settings& settings, const ScreenData& data);

  static constexpr double kMargin = 12;
  static constexpr double kSectionGap = 14;
  static constexpr double kSaveHeight = 64;

  void layout(int width, int height) override;

  // Checks the number fields, the location and the mirror address, writes them into the working
  // copy, saves it and goes home once settings.xml holds it. A wrong location or address is said
  // in a toast, its field shows the old value again and nothing is saved; so is a failed write,
  // and the screen stays.
  void saveSettingsHandler();
  // Drops the working copy and goes home.
  void backButtonClickHandler();

  // The store's working copy; made from the settings in effect when there is none.
  static std::shared_ptr<XmlRecord> workingCopy(Settings& settings);

  SettingsSection& cameraSettingsList() { return *cameraSettingsList_; }
  SettingsSection& captureSettingsList() { return *captureSettingsList_; }
  SettingsSection& renderSettingsList() { return *renderSettingsList_; }
  SettingsSection& otherSettingsList() { return *otherSettingsList_; }
  Scroller& scroller() { return *scroller_; }

 private:
  SettingsSection& addSection(const std::string& name, const std::string& header,
                              std::vector<SettingsRow> rows, double width);
  void addSaveButton(double width);
  void updateItemRenderers();
  void listItemClickHandler(Part& row);
  // A window from the sun is chosen, so the location row counts.
  bool sunWindowChosen() const;
  // Writes the typed location into the working copy, or says why it is no place.
  bool takeLocation();
  // Writes the typed mirror address into the working copy (empty: no mirror), or says why it is
  // no address.
  bool takeMirror();
  static void saveFailed(const Status& saved, Stage& stage);

  AppContext& context_;
  Settings& settings_;
  std::shared_ptr<XmlRecord> _settingsXML;
  Scroller* scroller_ = nullptr;
  Part* content_ = nullptr;
  SettingsSection* cameraSettingsList_ = nullptr;
  SettingsSection* captureSettingsList_ = nullptr;
  SettingsSection* renderSettingsList_ = nullptr;
  SettingsSection* otherSettingsList_ = nullptr;
  Part* saveSettingsButton_ = nullptr;
  bool saving_ = false;
  Lifetime lifetime_;
};

}  // namespace kadrel

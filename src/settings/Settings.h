#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "ui/AppContext.h"

namespace kadrel {

// The settings store: settings.xml in private storage, its defaults and version test, saving,
// and the working copy that the settings screens edit. Loop thread only; reads and writes are
// synchronous.
class Settings {
 public:
  // Loads or creates settings.xml and runs the version test; makes the record the one in effect
  // (context.settings).
  explicit Settings(AppContext& context);

  std::shared_ptr<XmlRecord> getSettings() const { return settingsXML; }
  // Makes the whole document the settings in effect and writes it to settings.xml.
  void saveSettings(const std::string& text);

  static const std::string& defaultText();

  const std::string defaultSettings;
  std::shared_ptr<XmlRecord> settingsXML;
  std::shared_ptr<XmlRecord> tmpSettingsXML;
  bool showRecentChanges = false;

 private:
  void checkSettingsVersion();

  AppContext& context_;
  std::filesystem::path settingsFile_;
  std::string settingsLoaded_;
};

}  // namespace kadrel

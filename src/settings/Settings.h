#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "platform/Services.h"

namespace kadrel {

// The settings store: settings.xml in private storage, its defaults and version test, saving,
// and the working copy that the settings screens edit. Loop thread only; reads and writes are
// synchronous.
class Settings {
 public:
  // Loads or creates settings.xml and runs the version test; makes the record the one in effect
  // (services.settings).
  explicit Settings(Services& services);

  std::shared_ptr<XmlRecord> getSettings() const { return settingsXML; }
  // Writes the whole document to settings.xml and, once it is stored, makes it the settings in
  // effect. On failure nothing changes and the result says why.
  Status saveSettings(const std::string& text);

  static const std::string& defaultText();

  const std::string defaultSettings;
  std::shared_ptr<XmlRecord> settingsXML;
  std::shared_ptr<XmlRecord> tmpSettingsXML;
  bool showRecentChanges = false;
  // Why settings.xml could not be read at start-up (the defaults are in effect and the file is
  // left alone until the user saves); empty when it was read or created.
  std::string loadProblem;
  // A settings file is a few hundred bytes; anything this large is not one.
  static constexpr std::uint64_t kMaxFileBytes = 1 << 20;

 private:
  void checkSettingsVersion();
  Result<XmlRecord> loadOrCreate();

  Services& services_;
  std::filesystem::path settingsFile_;
  std::string settingsLoaded_;
};

}  // namespace kadrel

#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "platform/Lifetime.h"
#include "platform/Services.h"
#include "settings/CameraPasswords.h"

namespace kadrel {

// The settings store: settings.xml in private storage, its defaults and version test, saving,
// and the working copy that the settings screens edit. Loop thread only; reads and writes are
// synchronous. A network camera's password never enters the file: it lives in cameraPasswords,
// and a file that still holds one is rewritten without it once the keyring took it.
class Settings {
 public:
  // Loads or creates settings.xml and runs the version test; makes the record the one in effect
  // (services.settings).
  explicit Settings(Services& services);

  std::shared_ptr<XmlRecord> getSettings() const { return settingsXML; }
  // Writes the whole document to settings.xml and, once it is stored, makes it the settings in
  // effect. On failure nothing changes and the result says why. The camera's password is taken
  // out of the document first; the password of a camera replaced or removed is forgotten.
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
  // The passwords of the chosen cameras; its onNotice is where the user hears of them.
  CameraPasswords cameraPasswords;

 private:
  void checkSettingsVersion();
  Result<XmlRecord> loadOrCreate();
  // Puts the stored camera, with its password, into effect where the front end lets the settings
  // choose it.
  void applyCamera();
  // Moves a password that the loaded file holds to the keyring and rewrites the file without it.
  void movePasswordOut();

  Services& services_;
  std::filesystem::path settingsFile_;
  std::string settingsLoaded_;
  // Counts the cameras put into effect: a password found late for an earlier one is dropped.
  int cameraChoices_ = 0;
  Lifetime lifetime_;
};

}  // namespace kadrel

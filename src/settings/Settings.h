#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/BackgroundFileWriter.h"
#include "platform/Lifetime.h"
#include "platform/Services.h"
#include "settings/CameraPasswords.h"

namespace kadrel {

// The settings store: settings.xml in private storage, its defaults and version test, saving,
// and the working copy that the settings screens edit. Loop thread only. The file is read once,
// at start-up, on the loop (a few hundred bytes, before any screen shows); every write runs on
// the worker pool (services.workers, which must be set). A network camera's password never
// enters the file: it lives in cameraPasswords, and a file that still holds one is rewritten
// without it once the keyring took it.
class Settings {
 public:
  // Hears, on the loop, whether a save reached settings.xml.
  using Saved = std::function<void(const Status& saved)>;

  // Loads or creates settings.xml and runs the version test; makes the record the one in effect
  // (services.settings).
  explicit Settings(Services& services);

  std::shared_ptr<XmlRecord> getSettings() const { return settingsXML; }
  // Makes the document the settings in effect at once and writes it to settings.xml on a
  // worker; saved hears how the write ended. A failed write puts the settings that the file
  // holds back into effect, unless a newer save is on its way. The camera's password is taken
  // out of the document first; the password of a camera replaced or removed is forgotten once
  // the file no longer names it. Fails at once, changing nothing, when text is no document.
  Status saveSettings(const std::string& text, Saved saved = {});
  // True while a write of settings.xml runs or waits.
  bool writing() const { return writer_.busy(); }
  // written runs once no write runs or waits; at once when none does.
  void whenWritten(std::function<void()> written) { writer_.whenIdle(std::move(written)); }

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
  // Runs on the loop whenever other settings come into effect: a save, or a failed write putting
  // the stored ones back.
  std::function<void()> onChange;
  // The passwords of the chosen cameras; its onNotice is where the user hears of them.
  CameraPasswords cameraPasswords;

 private:
  // What a failed write does to the settings in effect.
  enum class OnFailure { PutStoredBack, KeepInEffect };

  void checkSettingsVersion();
  Result<XmlRecord> loadOrCreate();
  Status put(const std::string& text, OnFailure onFailure, Saved saved);
  void written(const Status& status, int save, const std::shared_ptr<XmlRecord>& record,
               OnFailure onFailure);
  void takeEffect(std::shared_ptr<XmlRecord> record);
  // Forgets the passwords of the cameras chosen since the last write that none of keep names.
  void forgetCamerasBut(const std::vector<std::string>& keep);
  // Puts the stored camera, with its password, into effect where the front end lets the settings
  // choose it.
  void applyCamera();
  // Moves a password that the loaded file holds to the keyring and rewrites the file without it.
  void movePasswordOut();

  Services& services_;
  std::filesystem::path settingsFile_;
  std::string settingsLoaded_;
  // The settings that settings.xml holds (or, where it could not be read or written, those in
  // effect since start-up).
  std::shared_ptr<XmlRecord> stored_;
  // The cameras of the stored settings and of every save since the last write.
  std::vector<std::string> camerasInPlay_;
  // Counts the saves: a failed write puts the stored settings back only for the newest one.
  int saves_ = 0;
  BackgroundFileWriter writer_;
  // Counts the cameras put into effect: a password found late for an earlier one is dropped.
  int cameraChoices_ = 0;
  Lifetime lifetime_;
};

}  // namespace kadrel

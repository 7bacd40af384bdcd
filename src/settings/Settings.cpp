#include "settings/Settings.h"

#include <algorithm>

#include "format/Url.h"
#include "platform/Translation.h"
#include "settings/CameraSetting.h"

namespace kadrel {

const std::string& Settings::defaultText() {
  static const std::string text =
      "<kadrel_prefs> \n"
      "\t<captureEvery>5</captureEvery> \n"
      "\t<captureMethod>disk</captureMethod> \n"
      "\t<timeScale>seconds</timeScale> \n"
      "\t<limitMode>user</limitMode> \n"
      "\t<limitValue></limitValue> \n"
      "\t<resolution>720x480</resolution> \n"
      "\t<camera>auto</camera> \n"
      "\t<fps>30</fps> \n"
      "\t<stamp></stamp> \n"
      "\t<showTemp>no</showTemp> \n"
      "\t<deleteExit>no</deleteExit> \n"
      "\t<storeAccount>no</storeAccount> \n"
      "\t<youtube> \n"
      "\t\t<username></username> \n"
      "\t\t<password></password> \n"
      "\t</youtube> \n"
      "\t<captureWindow></captureWindow> \n"
      "\t<location></location> \n"
      "\t<mirror></mirror> \n"
      "\t<version>1.1</version> \n"
      "</kadrel_prefs> \n";
  return text;
}

Settings::Settings(Services& services)
    : defaultSettings(defaultText()),
      cameraPasswords(services),
      services_(services),
      settingsFile_(services.paths.privateDir / "settings.xml"),
      writer_(services.loop, services.files, *services.workers, settingsFile_) {
  Result<XmlRecord> record = loadOrCreate();
  // A file that is not XML is treated like an outdated one: the version test replaces it.
  takeEffect(std::make_shared<XmlRecord>(record ? std::move(*record)
                                                : *XmlRecord::parse("<kadrel_prefs/>")));
  stored_ = settingsXML;
  camerasInPlay_ = {settingsXML->value(CameraSetting::kElement)};
  if (loadProblem.empty()) checkSettingsVersion();
  applyCamera();
  if (loadProblem.empty()) movePasswordOut();
}

Result<XmlRecord> Settings::loadOrCreate() {
  if (!services_.files.exists(settingsFile_)) {
    // A store that cannot take the file still runs on the defaults; Save reports the cause.
    writer_.write(defaultSettings);
    return XmlRecord::parse(defaultSettings);
  }
  auto loaded = services_.files.read(settingsFile_, kMaxFileBytes);
  if (!loaded) {
    // The user's file stays as it is: it may only be out of reach for a while.
    loadProblem =
        fillIn(tr("Settings could not be read: {1}; using the defaults"), {loaded.error()});
    return XmlRecord::parse(defaultSettings);
  }
  settingsLoaded_ = std::move(*loaded);
  return XmlRecord::parse(settingsLoaded_);
}

void Settings::checkSettingsVersion() {
  const auto defaults = XmlRecord::parse(defaultSettings);
  if (defaults->value("version") == settingsXML->value("version")) return;
  showRecentChanges = true;
  // The defaults are in effect even where the file cannot take them; the next Save tries again.
  put(defaultSettings, OnFailure::KeepInEffect, {}).ignoreFailure();
}

Status Settings::saveSettings(const std::string& text, Saved saved) {
  return put(text, OnFailure::PutStoredBack, std::move(saved));
}

Status Settings::put(const std::string& text, OnFailure onFailure, Saved saved) {
  auto record = XmlRecord::parse(text);
  if (!record) return Status::failure("the settings are not a valid document");
  const std::string camera = record->value(CameraSetting::kElement);
  const bool holdsPassword = CameraPasswords::holdsPassword(camera);
  if (holdsPassword) record->setValue(CameraSetting::kElement, withoutPassword(camera));
  cameraPasswords.remember(camera);
  camerasInPlay_.push_back(camera);
  auto inEffect = std::make_shared<XmlRecord>(std::move(*record));
  takeEffect(inEffect);
  applyCamera();
  const int save = ++saves_;
  writer_.write(holdsPassword ? inEffect->toString() : text,
                [this, save, inEffect, onFailure, saved = std::move(saved)](const Status& status) {
                  written(status, save, inEffect, onFailure);
                  if (saved) saved(status);
                });
  return {};
}

void Settings::written(const Status& status, int save, const std::shared_ptr<XmlRecord>& record,
                       OnFailure onFailure) {
  // A newer save is on its way to the file; its own write decides.
  if (!status.ok() && save != saves_) return;
  if (status.ok() || onFailure == OnFailure::KeepInEffect) {
    stored_ = record;
    forgetCamerasBut(
        {record->value(CameraSetting::kElement), settingsXML->value(CameraSetting::kElement)});
    return;
  }
  forgetCamerasBut({stored_->value(CameraSetting::kElement)});
  takeEffect(std::make_shared<XmlRecord>(*stored_));
  applyCamera();
}

void Settings::takeEffect(std::shared_ptr<XmlRecord> record) {
  settingsXML = std::move(record);
  services_.settings = settingsXML;
  if (onChange) onChange();
}

void Settings::forgetCamerasBut(const std::vector<std::string>& keep) {
  const auto kept = [&keep](const std::string& camera) {
    return std::any_of(keep.begin(), keep.end(), [&camera](const std::string& other) {
      return CameraPasswords::entryOf(other) == CameraPasswords::entryOf(camera);
    });
  };
  for (const std::string& camera : camerasInPlay_) {
    if (!kept(camera)) cameraPasswords.forget(camera);
  }
  camerasInPlay_ = keep;
}

void Settings::applyCamera() {
  if (!services_.cameraSwitch) return;
  const int choice = ++cameraChoices_;
  cameraPasswords.complete(CameraSetting::stored(*settingsXML),
                           lifetime_.guard([this, choice](const CameraName& name) {
                             if (choice == cameraChoices_) services_.cameraSwitch->use(name);
                           }));
}

void Settings::movePasswordOut() {
  const std::string camera = settingsXML->value(CameraSetting::kElement);
  cameraPasswords.moveToStore(camera, lifetime_.guard([this, camera] {
    // A camera saved meanwhile went through saveSettings, which kept its password out.
    if (settingsXML->value(CameraSetting::kElement) != camera) return;
    XmlRecord cleaned = *settingsXML;
    cleaned.setValue(CameraSetting::kElement, withoutPassword(camera));
    // A file that cannot take it keeps the password until the next start moves it again.
    put(cleaned.toString(), OnFailure::KeepInEffect, {}).ignoreFailure();
  }));
}

}  // namespace kadrel

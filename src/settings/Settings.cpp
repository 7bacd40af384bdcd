#include "settings/Settings.h"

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
      "\t<location></location> \n"
      "\t<version>1.1</version> \n"
      "</kadrel_prefs> \n";
  return text;
}

Settings::Settings(Services& services)
    : defaultSettings(defaultText()),
      services_(services),
      settingsFile_(services.paths.privateDir / "settings.xml") {
  Result<XmlRecord> record = loadOrCreate();
  // A file that is not XML is treated like an outdated one: the version test replaces it.
  settingsXML = std::make_shared<XmlRecord>(record ? std::move(*record)
                                                   : *XmlRecord::parse("<kadrel_prefs/>"));
  services_.settings = settingsXML;
  if (loadProblem.empty()) checkSettingsVersion();
  CameraSetting::apply(services_, *settingsXML);
}

Result<XmlRecord> Settings::loadOrCreate() {
  if (!services_.files.exists(settingsFile_)) {
    // A store that cannot take the file still runs on the defaults; Save reports the cause.
    services_.files.write(settingsFile_, defaultSettings).ignoreFailure();
    return XmlRecord::parse(defaultSettings);
  }
  auto loaded = services_.files.read(settingsFile_, kMaxFileBytes);
  if (!loaded) {
    // The user's file stays as it is: it may only be out of reach for a while.
    loadProblem = "Settings could not be read: " + loaded.error() + "; using the defaults";
    return XmlRecord::parse(defaultSettings);
  }
  settingsLoaded_ = std::move(*loaded);
  return XmlRecord::parse(settingsLoaded_);
}

void Settings::checkSettingsVersion() {
  const auto defaults = XmlRecord::parse(defaultSettings);
  if (defaults->value("version") == settingsXML->value("version")) return;
  showRecentChanges = true;
  if (Status saved = saveSettings(defaultSettings); !saved) {
    // The defaults are in effect all the same; the next Save tries the file again.
    settingsXML = std::make_shared<XmlRecord>(*defaults);
    services_.settings = settingsXML;
  }
}

Status Settings::saveSettings(const std::string& text) {
  auto record = XmlRecord::parse(text);
  if (!record) return Status::failure("the settings are not a valid document");
  if (Status written = services_.files.write(settingsFile_, text); !written) return written;
  settingsXML = std::make_shared<XmlRecord>(std::move(*record));
  services_.settings = settingsXML;
  CameraSetting::apply(services_, *settingsXML);
  return {};
}

}  // namespace kadrel

#include "settings/Settings.h"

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
      "\t<fps>30</fps> \n"
      "\t<showTemp>no</showTemp> \n"
      "\t<deleteExit>no</deleteExit> \n"
      "\t<storeAccount>no</storeAccount> \n"
      "\t<youtube> \n"
      "\t\t<username></username> \n"
      "\t\t<password></password> \n"
      "\t</youtube> \n"
      "\t<version>1.1</version> \n"
      "</kadrel_prefs> \n";
  return text;
}

Settings::Settings(AppContext& context)
    : defaultSettings(defaultText()),
      context_(context),
      settingsFile_(context.paths.privateDir / "settings.xml") {
  std::optional<XmlRecord> record;
  if (auto loaded = context_.files.read(settingsFile_)) {
    settingsLoaded_ = std::move(*loaded);
    record = XmlRecord::parse(settingsLoaded_);
  } else {
    context_.files.write(settingsFile_, defaultSettings);
    record = XmlRecord::parse(defaultSettings);
  }
  // A file that is not XML is treated like an outdated one: the version test replaces it.
  settingsXML = std::make_shared<XmlRecord>(record ? std::move(*record)
                                                   : *XmlRecord::parse("<kadrel_prefs/>"));
  context_.settings = settingsXML;
  checkSettingsVersion();
}

void Settings::checkSettingsVersion() {
  const auto defaults = XmlRecord::parse(defaultSettings);
  if (defaults->value("version") == settingsXML->value("version")) return;
  showRecentChanges = true;
  saveSettings(defaultSettings);
}

void Settings::saveSettings(const std::string& text) {
  auto record = XmlRecord::parse(text);
  if (!record) return;
  settingsXML = std::make_shared<XmlRecord>(std::move(*record));
  context_.files.write(settingsFile_, text);
  context_.settings = settingsXML;
}

}  // namespace kadrel

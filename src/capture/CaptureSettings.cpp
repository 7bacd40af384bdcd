#include "capture/CaptureSettings.h"

#include "capture/Cam.h"
#include "settings/SettingsValues.h"

namespace kadrel {

StorageMethod CaptureSettings::storageOf(const std::string& captureMethod) {
  return captureMethod == "disk" ? StorageMethod::Disk : StorageMethod::Memory;
}

std::string CaptureSettings::textOf(StorageMethod method) {
  return method == StorageMethod::Disk ? "disk" : "memory";
}

LimitMode CaptureSettings::limitOf(const std::string& limitMode) {
  if (limitMode == "frame") return LimitMode::Frame;
  if (limitMode == "time") return LimitMode::Time;
  return LimitMode::User;
}

TimeScale CaptureSettings::timeScaleOf(const std::string& timeScale) {
  if (timeScale == "seconds") return TimeScale::Seconds;
  if (timeScale == "minutes") return TimeScale::Minutes;
  return TimeScale::Other;
}

std::optional<DaylightWindow> CaptureSettings::daylightOf(const XmlRecord& settings) {
  auto window = DaylightWindow::parseMarks(settings.value("captureWindow"));
  const auto place = DaylightWindow::parsePlace(settings.value("location"));
  if (!window || !place) return std::nullopt;
  window->place = *place;
  return window;
}

CaptureSettings CaptureSettings::from(const XmlRecord& settings) {
  CaptureSettings parsed;
  const bool minutes = timeScaleOf(settings.value("timeScale")) == TimeScale::Minutes;
  parsed.intervalMs =
      SettingsValues::number(settings.value("captureEvery")) * (minutes ? 60000 : 1000);
  parsed.storage = storageOf(settings.value("captureMethod"));
  parsed.limit = limitOf(settings.value("limitMode"));
  parsed.limitText = settings.value("limitValue");
  parsed.limitValue = SettingsValues::number(parsed.limitText);
  parsed.size = parseResolution(settings.value("resolution"));
  parsed.daylight = daylightOf(settings);
  return parsed;
}

}  // namespace kadrel

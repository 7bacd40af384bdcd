#pragma once

#include <optional>
#include <string>
#include <utility>

#include "format/DaylightWindow.h"
#include "format/Xml.h"

namespace kadrel {

enum class StorageMethod { Disk, Memory };
enum class LimitMode { User, Frame, Time };
enum class TimeScale { Seconds, Minutes, Other };

// The values a capture runs by, read once from the stored texts of a settings record; the
// record itself keeps the texts as they are.
struct CaptureSettings {
  // "disk" is disk; anything else keeps the frames in memory.
  static StorageMethod storageOf(const std::string& captureMethod);
  // The stored text of a storage method: "disk" or "memory".
  static std::string textOf(StorageMethod method);
  static LimitMode limitOf(const std::string& limitMode);
  static TimeScale timeScaleOf(const std::string& timeScale);
  // The window of captureWindow ("sunrise-sunset", "dawn-dusk", with offsets) at location
  // ("LAT,LON"); nothing for an empty window (all day) or when either text is no window or place.
  static std::optional<DaylightWindow> daylightOf(const XmlRecord& settings);
  static CaptureSettings from(const XmlRecord& settings);

  // The interval: captureEvery seconds, or minutes for timeScale "minutes".
  long long intervalMs = 0;
  StorageMethod storage = StorageMethod::Disk;
  LimitMode limit = LimitMode::User;
  // The limit in frames or seconds, and its text as stored ("05"), which the frame count shows.
  long long limitValue = 0;
  std::string limitText;
  // Width and height of the frames; nothing when the resolution text is not a size.
  std::optional<std::pair<int, int>> size;
  // Frames only while the sun's window of the day holds; all day without one.
  std::optional<DaylightWindow> daylight;
};

}  // namespace kadrel

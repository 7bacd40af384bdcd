#pragma once

#include <optional>
#include <string>
#include <utility>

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
};

}  // namespace kadrel

#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "format/Xml.h"
#include "media/FrameList.h"

namespace kadrel {

// The data record a screen is pushed with. Each screen reads the fields it is opened with:
// PreviewView imagesArray, totalTime, captureMethod, filename; PlayerView videoURL;
// SettingsOptionView itemData; UploadView videoFile; ShareView xmlInfo.
struct ScreenData {
  FrameList imagesArray;
  std::optional<std::string> totalTime;
  std::string captureMethod;
  std::optional<std::string> filename;
  std::string videoURL;
  std::string itemData;
  std::filesystem::path videoFile;
  std::shared_ptr<XmlRecord> xmlInfo;
};

}  // namespace kadrel

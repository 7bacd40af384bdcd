#include "settings/SettingsOptionTable.h"

#include "settings/SettingsValues.h"

namespace kadrel {

namespace {

std::vector<SettingsOptionTable::Option> resolutionOptions() {
  std::vector<SettingsOptionTable::Option> options;
  for (const SettingsValues::Resolution& resolution : SettingsValues::kResolutions) {
    options.push_back({resolution.label, resolution.value});
  }
  return options;
}

const std::vector<SettingsOptionTable>& tables() {
  static const std::vector<SettingsOptionTable> all = {
      {"captureModeListItem",
       "Capture Settings",
       "Capture mode",
       {{"Disk", "disk"}, {"Memory", "memory"}},
       "captureModeImage",
       "captureMethod"},
      {"timeScaleListItem",
       "Capture Settings",
       "Time Scale",
       {{"Minutes", "minutes"}, {"Seconds", "seconds"}},
       "timeScaleImage",
       "timeScale"},
      {"limitModeListItem",
       "Capture Settings",
       "Limit Mode",
       {{"Frame", "frame"}, {"Time", "time"}, {"User", "user"}},
       "limitModeImage",
       "limitMode"},
      {"resolutionListItem", "Render Settings", "Capture resolution", resolutionOptions(),
       "captureResolutionFullImage", "resolution"},
      {"framesPerSecondListItem",
       "Render Settings",
       "Frames per second",
       {{"05", "05"}, {"10", "10"}, {"30", "30"}, {"60", "60"}},
       "",
       "fps"},
      {"deleteOnExitListItem",
       "Other Settings",
       "Delete temporary files on exit",
       {{"Yes", "yes"}, {"No", "no"}},
       "deleteOnExitImage",
       "deleteExit"},
      {"showTempListItem",
       "Other Settings",
       "Show temporary files on list",
       {{"Yes", "yes"}, {"No", "no"}},
       "showTempImage",
       "showTemp"},
      {"cameraListItem",
       "Camera",
       "Camera",
       {{"Automatic", "auto"}, {"Test pattern", "test"}},
       "",
       "camera",
       true},
      {SettingsOptionTable::kCategoryOpener,
       "Categories",
       "Youtube Categories",
       {{"Autos and Vehicles", "Autos"},
        {"Comedy", "Comedy"},
        {"Education", "Education"},
        {"Entertainment", "Entertainment"},
        {"Film and Animation", "Film"},
        {"Gaming", "Games"},
        {"HowTo & Style", "Howto"},
        {"Music", "Music"},
        {"News & Politics", "News"},
        {"Nonprofits & Activist", "Nonprofit"},
        {"People & Blogs", "People"},
        {"Pets & Animals", "Pets"},
        {"Science and Technology", "Tech"},
        {"Sports", "Sports"},
        {"Travel & Events", "Travel"}},
       "",
       ""},
  };
  return all;
}

}  // namespace

const SettingsOptionTable* SettingsOptionTable::find(const std::string& opener) {
  for (const SettingsOptionTable& table : tables()) {
    if (table.opener == opener) return &table;
  }
  return nullptr;
}

}  // namespace kadrel

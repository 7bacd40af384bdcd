#include "settings/SettingsOptionTable.h"

#include "platform/Translation.h"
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
       trMark("Capture Settings"),
       trMark("Capture mode"),
       {{trMark("Disk"), "disk"}, {trMark("Memory"), "memory"}},
       "captureModeImage",
       "captureMethod"},
      {"timeScaleListItem",
       trMark("Capture Settings"),
       trMark("Time Scale"),
       {{trMark("Minutes"), "minutes"}, {trMark("Seconds"), "seconds"}},
       "timeScaleImage",
       "timeScale"},
      {"limitModeListItem",
       trMark("Capture Settings"),
       trMark("Limit Mode"),
       {{trMark("Frame"), "frame"}, {trMark("Time"), "time"}, {trMark("User"), "user"}},
       "limitModeImage",
       "limitMode"},
      {"resolutionListItem", trMark("Render Settings"), trMark("Capture resolution"),
       resolutionOptions(), "captureResolutionFullImage", "resolution"},
      {"framesPerSecondListItem",
       trMark("Render Settings"),
       trMark("Frames per second"),
       {{"05", "05"}, {"10", "10"}, {"30", "30"}, {"60", "60"}},
       "",
       "fps"},
      {"deleteOnExitListItem",
       trMark("Other Settings"),
       trMark("Delete temporary files on exit"),
       {{trMark("Yes"), "yes"}, {trMark("No"), "no"}},
       "deleteOnExitImage",
       "deleteExit"},
      {"showTempListItem",
       trMark("Other Settings"),
       trMark("Show temporary files on list"),
       {{trMark("Yes"), "yes"}, {trMark("No"), "no"}},
       "showTempImage",
       "showTemp"},
      {"cameraListItem",
       trMark("Camera"),
       trMark("Camera"),
       {{trMark("Automatic"), "auto"}, {trMark("Test pattern"), "test"}},
       "",
       "camera",
       true},
      {SettingsOptionTable::kCategoryOpener,
       trMark("Categories"),
       trMark("Youtube Categories"),
       {{trMark("Autos and Vehicles"), "Autos"},
        {trMark("Comedy"), "Comedy"},
        {trMark("Education"), "Education"},
        {trMark("Entertainment"), "Entertainment"},
        {trMark("Film and Animation"), "Film"},
        {trMark("Gaming"), "Games"},
        {trMark("HowTo & Style"), "Howto"},
        {trMark("Music"), "Music"},
        {trMark("News & Politics"), "News"},
        {trMark("Nonprofits & Activist"), "Nonprofit"},
        {trMark("People & Blogs"), "People"},
        {trMark("Pets & Animals"), "Pets"},
        {trMark("Science and Technology"), "Tech"},
        {trMark("Sports"), "Sports"},
        {trMark("Travel & Events"), "Travel"}},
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

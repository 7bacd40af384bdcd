#include "cli/CommonOptions.h"

#include "capture/Cam.h"

namespace kadrel::cli {

CLI::Option* addFrameRate(CLI::App& options, double& fps, const std::string& description) {
  return addRead(
             options, "--fps", "a frame rate " + fromTo(kSlowestFps, kFastestFps),
             [&fps](const std::string& text) {
               return readNumber(text, kSlowestFps, kFastestFps, fps);
             },
             description)
      ->type_name("RATE")
      ->default_str(shown(fps));
}

CLI::Option* addResolution(CLI::App& options, std::string& resolution) {
  return addRead(
             options, "--resolution", "WIDTHxHEIGHT",
             [&resolution](const std::string& text) {
               if (!parseResolution(text)) return false;
               resolution = text;
               return true;
             },
             "Frame size in pixels")
      ->type_name("WIDTHxHEIGHT")
      ->default_str(resolution);
}

CLI::Option* addCamera(CLI::App& options,
                       std::function<void(const CameraName& camera, const std::string& text)> take,
                       const std::string& description) {
  return options
      .add_option_function<std::string>(
          std::string(kCameraOption.name),
          [take = std::move(take)](const std::string& text) {
            const Result<CameraName> camera = readCamera(text);
            if (!camera) refuseUse(camera.error());
            // A mistyped device or file is a wrong use, said before anything starts.
            if (Status present = camera->presence(); !present) {
              refuseUse(problemWith(kCameraOption, present.error()));
            }
            take(*camera, text);
          },
          description)
      ->type_name(std::string(kCameraOption.valueName))
      ->default_str("auto");
}

CLI::Option* addFolder(CLI::App& options, const ProgramOption& folder,
                       std::vector<std::string>& pathOptions) {
  return addFolder(options, std::string(folder.name), pathOptions, std::string(folder.help));
}

CLI::Option* addFolder(CLI::App& options, const std::string& name,
                       std::vector<std::string>& pathOptions, const std::string& description) {
  return options
      .add_option_function<std::string>(
          name,
          [name, &pathOptions](const std::string& text) {
            if (Status named = readFolder(name, text); !named) refuseUse(named.error());
            for (std::size_t k = 0; k + 1 < pathOptions.size(); k += 2) {
              if (pathOptions[k] == name) {
                pathOptions[k + 1] = text;
                return;
              }
            }
            pathOptions.insert(pathOptions.end(), {name, text});
          },
          description)
      ->type_name(std::string(kFolderValue));
}

}  // namespace kadrel::cli

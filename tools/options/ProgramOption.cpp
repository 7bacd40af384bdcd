/*
 * Lists the shared options and checks values given on the command line, with errors that name the
 * option.
 */
#include "options/ProgramOption.h"

namespace kadrel {

namespace {

// Completion finds a shared option only through this list. Its static storage keeps the returned
// span valid.
constexpr ProgramOption kShared[] = {kCameraOption, kPrivateDirOption, kStorageRootOption};

}  // namespace

std::span<const ProgramOption> sharedOptions() {
  return kShared;
}

std::string problemWith(const ProgramOption& option, std::string_view problem) {
  return std::string(option.name) + ": " + std::string(problem);
}

Result<CameraName> readCamera(std::string_view text) {
  Result<CameraName> camera = CameraName::parse(text);
  if (!camera) return Result<CameraName>::failure(problemWith(kCameraOption, camera.error()));
  return camera;
}

Status readFolder(std::string_view option, std::string_view text) {
  // Whether the folder exists is not checked here.
  if (text.empty())
    return Status::failure(std::string(option) + " needs a folder, not an empty text");
  return Status();
}

}  // namespace kadrel

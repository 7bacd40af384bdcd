#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "options/BashCompletion.h"
#include "platform/CameraName.h"

namespace kadrel {

// The options of the kadrel program. Options with one dash belong to Qt (-platform offscreen)
// and are left to it, with the value that follows them.
struct CommandLine {
  enum class Action { Run, Help, Version, Completion, Fail };

  Action action = Action::Run;
  std::string error;  // Action::Fail: what was wrong, for the user
  int width = 480;
  int height = 800;
  // The camera named by --camera; nothing when the settings choose it.
  std::optional<CameraName> camera;
  // Prints the window's paint counts on exit.
  bool stats = false;
  // The arguments as given, for the storage options that Paths::resolve reads.
  std::vector<std::string> args;

  static CommandLine parse(const std::vector<std::string>& args);
  // Why the camera named cannot be used (a device node or a video file that is not there), for
  // the user; success when it can or when none is named.
  [[nodiscard]] Status cameraPresence() const;
  // The help, wrapped to width characters.
  static std::string helpText(std::size_t width = 80);
  // The program's options as a shell completes them.
  static CommandCompletion completion();

  static constexpr int kMinSide = 120;
  static constexpr int kMaxSide = 8192;
};

}  // namespace kadrel

#pragma once

#include <string>
#include <vector>

#include "platform/CameraName.h"

namespace kadrel {

// The options of the kadrel program. Options with one dash belong to Qt (-platform offscreen)
// and are left to it, with the value that follows them.
struct CommandLine {
  enum class Action { Run, Help, Version, Fail };

  Action action = Action::Run;
  std::string error;  // Action::Fail: what was wrong, for the user
  int width = 480;
  int height = 800;
  CameraName camera;
  // The arguments as given, for the storage options that Paths::resolve reads.
  std::vector<std::string> args;

  static CommandLine parse(const std::vector<std::string>& args);
  static std::string helpText();

  static constexpr int kMinSide = 120;
  static constexpr int kMaxSide = 8192;
};

}  // namespace kadrel

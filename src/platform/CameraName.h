#pragma once

#include <filesystem>
#include <string_view>

#include "platform/Result.h"

namespace kadrel {

// The camera a user names on a command line: "auto" (the first video device when there is one,
// else none), "test" (the moving test picture), "none" (a device without a camera) or a video
// device node "/dev/video0" to "/dev/video255". Nothing else is accepted, so that no outside
// word can name another file.
struct CameraName {
  enum class Kind { Auto, Test, None, Device };

  Kind kind = Kind::Auto;
  // Kind::Device only.
  std::filesystem::path device;

  // The name, or a failure that says what is accepted and quotes the text.
  static Result<CameraName> parse(std::string_view text);

  bool operator==(const CameraName&) const = default;
};

}  // namespace kadrel

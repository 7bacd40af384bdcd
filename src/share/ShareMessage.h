#pragma once

#include <string>

namespace kadrel {

// The message that tells of a video: the ready-made text, and the switch between the video's
// full and short address inside whatever the user has made of it.
class ShareMessage {
 public:
  static constexpr const char* kStart =
      "Watch this awesome time-lapse video that I've captured in ";

  // The ready-made message for the address.
  static std::string about(const std::string& address);
  // The text with its first from replaced by to; a text without from is left as it is.
  static std::string withAddress(std::string text, const std::string& from, const std::string& to);
};

}  // namespace kadrel

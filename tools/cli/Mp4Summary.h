#pragma once

#include <cstdint>
#include <istream>

#include "format/Status.h"

namespace kadrel::cli {

// What an MP4 file's index says of its first video track: picture size, frame count and length.
// Read from the boxes of the file (ISO base media format) without decoding anything.
struct Mp4Summary {
  Status status;
  int width = 0;
  int height = 0;
  std::uint64_t frameCount = 0;
  double durationSeconds = 0;

  // True when the stream begins with an "ftyp" box.
  static bool startsAsMp4(std::istream& in);
  static Mp4Summary read(std::istream& in);
};

}  // namespace kadrel::cli

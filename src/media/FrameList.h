#pragma once

#include <cstddef>
#include <filesystem>
#include <vector>

#include "format/Bitmap.h"

namespace kadrel {

// The frames of a capture or a sequence folder, oldest first: PNG files, or bitmaps in memory.
struct FrameList {
  std::vector<std::filesystem::path> files;
  std::vector<BitmapPtr> bitmaps;

  std::size_t size() const { return bitmaps.empty() ? files.size() : bitmaps.size(); }
  bool empty() const { return size() == 0; }
};

}  // namespace kadrel

#pragma once

#include <string_view>
#include <vector>

#include "platform/Files.h"

namespace kadrel {

// Name order as people count: runs of digits compare as numbers, so capturedFrame2 comes
// before capturedFrame10. Names equal by number (frame01, frame1) keep a fixed order.
bool naturalLess(std::string_view a, std::string_view b);

// The entries of a folder of frames in capture order: the frames are numbered in their names,
// and a folder lists its entries in whatever order its file system keeps them.
void sortByFrameOrder(std::vector<FileEntry>& entries);

}  // namespace kadrel

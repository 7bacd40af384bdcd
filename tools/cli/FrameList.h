#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Status.h"

namespace kadrel::cli {

// Name order as people count: runs of digits compare as numbers, so capturedFrame2 comes
// before capturedFrame10.
bool naturalLess(std::string_view a, std::string_view b);

// The frame files named by inputs, in order: a file stands for itself, a folder for its PNG
// files in natural name order. Fills error (naming the input) when an input does not exist or
// nothing is found.
std::vector<std::filesystem::path> collectFrames(const std::vector<std::string>& inputs,
                                                 Status& error);

}  // namespace kadrel::cli

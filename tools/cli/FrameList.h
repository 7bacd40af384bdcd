#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "format/Status.h"

namespace kadrel::cli {

// The frame files named by inputs, in order: a file stands for itself, a folder for its PNG
// files in natural name order. Fills error (naming the input) when an input does not exist or
// nothing is found.
std::vector<std::filesystem::path> collectFrames(const std::vector<std::string>& inputs,
                                                 Status& error);

}  // namespace kadrel::cli

#pragma once

#include <string>
#include <vector>

#include "cli/Command.h"

namespace kadrel::cli {

// Runs `kadrel-cli` with the words after the program name; returns the exit status.
int run(const std::vector<std::string>& args, Console& console);

}  // namespace kadrel::cli

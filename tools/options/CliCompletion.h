#pragma once

#include <CLI/CLI.hpp>
#include <string>

#include "options/BashCompletion.h"

namespace kadrel {

// Declares the subcommand `completion bash`, which prints tool's bash completion script.
CLI::App* addCompletionCommand(CLI::App& tool);

// tool's options, subcommands and operands as a shell completes them. A shared option offers
// what its declaration offers; any other value is offered by its value name: DIR folders, FILE,
// OUTPUT or a name with a dot (VIDEO.flv) files, lower-case words such as step|wall those words,
// anything else nothing.
[[nodiscard]] CommandCompletion completionOf(const CLI::App& tool);

// The script that completes tool's words in bash.
[[nodiscard]] std::string bashCompletion(const CLI::App& tool);

}  // namespace kadrel

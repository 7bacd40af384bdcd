#pragma once

#include <CLI/CLI.hpp>
#include <string>

namespace kadrel {

// What CLI11's parse error says, in the chosen language: the common kinds (an unexpected
// argument, a missing value, a value out of range or not converted, a required option missing,
// an option that needs or excludes another) are said anew with the names they carry; any other,
// and every message of the tools' own checks, is left as it is.
[[nodiscard]] std::string parseProblem(const CLI::ParseError& error);

}  // namespace kadrel

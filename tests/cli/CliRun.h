#pragma once

#include <sstream>
#include <string>
#include <vector>

#include "cli/Cli.h"

namespace kadrel::cli {

// What one in-process run of kadrel-cli said and returned.
struct CliRun {
  int status;
  std::string out;
  std::string err;
};

inline CliRun runInProcess(const std::vector<std::string>& args) {
  std::ostringstream out;
  std::ostringstream err;
  Console console{out, err, false};
  const int status = run(args, console);
  return {status, out.str(), err.str()};
}

}  // namespace kadrel::cli

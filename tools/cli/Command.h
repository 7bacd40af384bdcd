#pragma once

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace kadrel::cli {

// Where a command speaks: results on out, errors and progress on err. Progress lines are
// drawn only when err is a terminal.
struct Console {
  std::ostream& out;
  std::ostream& err;
  bool showProgress = false;
};

// Exit statuses of every command.
inline constexpr int exitOk = 0;
inline constexpr int exitFailed = 1;
inline constexpr int exitUsage = 2;

// One subcommand: its name, one usage line and its body, which gets the words after the name.
struct Command {
  std::string_view name;
  std::string_view usage;
  int (*run)(const std::vector<std::string>& args, Console& console);
};

// Each subcommand lives in its own file and is listed in Cli.cpp.
Command renderCommand();
Command infoCommand();
Command captureCommand();

}  // namespace kadrel::cli

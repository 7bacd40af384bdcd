#pragma once

#include <CLI/CLI.hpp>
#include <functional>
#include <ostream>
#include <string>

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

// One subcommand: its options, declared on a subcommand of the tool, and its body, which runs
// once they are parsed into the values the body holds.
struct Command {
  CLI::App* options;
  std::function<int(Console&)> run;
};

// Each subcommand lives in its own file and is listed in Cli.cpp.
Command renderCommand(CLI::App& tool);
Command infoCommand(CLI::App& tool);
Command captureCommand(CLI::App& tool);

// A check of an option's value: a value that accepts refuses is reported as
// "needs <what>, not '<value>'".
CLI::Validator valueCheck(std::string what, std::function<bool(const std::string&)> accepts);

}  // namespace kadrel::cli

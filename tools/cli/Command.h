#pragma once

#include <CLI/CLI.hpp>
#include <cstddef>
#include <functional>
#include <iostream>
#include <ostream>
#include <string>

namespace kadrel::cli {

// Where a command speaks: results on out, errors and progress on err. Progress lines are
// drawn only when err is a terminal. A command that asks for a secret reads it from in, with
// echo turned off when in is a terminal.
struct Console {
  std::ostream& out;
  std::ostream& err;
  bool showProgress = false;
  std::istream& in = std::cin;
  bool inputIsTerminal = false;
  // The width that help texts are wrapped to.
  std::size_t helpWidth = 80;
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
Command uploadCommand(CLI::App& tool);
Command planCommand(CLI::App& tool);
Command shareCommand(CLI::App& tool);
Command completionCommand(CLI::App& tool);

// Declares an option whose text read takes into the command's values. A text that read refuses
// (returns false for) ends the parse with "<name> needs <what>, not '<text>'".
CLI::Option* addRead(CLI::App& options, const std::string& name, const std::string& what,
                     std::function<bool(const std::string&)> read, const std::string& description);

// Ends the parse of the options with message, which is shown after the command's name.
[[noreturn]] void refuseUse(const std::string& message);

}  // namespace kadrel::cli

#include "cli/Cli.h"

#include <array>

namespace kadrel::cli {

namespace {

std::array<Command, 3> commands() {
  return {renderCommand(), infoCommand(), captureCommand()};
}

int usage(Console& console) {
  console.err << "Usage:\n";
  for (const Command& command : commands()) console.err << "  kadrel-cli " << command.usage << "\n";
  return exitUsage;
}

}  // namespace

int run(const std::vector<std::string>& args, Console& console) {
  if (args.empty() || args[0] == "--help" || args[0] == "-h") return usage(console);
  for (const Command& command : commands()) {
    if (args[0] == command.name) {
      return command.run(std::vector<std::string>(args.begin() + 1, args.end()), console);
    }
  }
  console.err << "kadrel-cli: unknown command '" << args[0] << "'.\n";
  return usage(console);
}

}  // namespace kadrel::cli

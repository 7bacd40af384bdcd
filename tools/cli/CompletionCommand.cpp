#include "cli/Command.h"
#include "options/CliCompletion.h"

namespace kadrel::cli {

Command completionCommand(CLI::App& tool) {
  CLI::App* options = addCompletionCommand(tool);
  return {options, [&tool](Console& console) {
            console.out << bashCompletion(tool);
            return exitOk;
          }};
}

}  // namespace kadrel::cli

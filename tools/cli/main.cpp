#include <unistd.h>

#include <iostream>

#include "cli/Cli.h"
#include "options/TerminalWidth.h"
#include "platform/HeapTuning.h"
#include "platform/Translation.h"

int main(int argc, char** argv) {
  kadrel::keepLargeBuffersOutOfThreadHeaps();
  kadrel::startTranslation();
  kadrel::cli::Console console{std::cout,
                               std::cerr,
                               isatty(STDERR_FILENO) == 1,
                               std::cin,
                               isatty(STDIN_FILENO) == 1,
                               kadrel::terminalWidth(STDOUT_FILENO)};
  return kadrel::cli::run(std::vector<std::string>(argv + 1, argv + argc), console);
}

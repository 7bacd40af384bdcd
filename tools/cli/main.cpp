#include <unistd.h>

#include <iostream>

#include "cli/Cli.h"

int main(int argc, char** argv) {
  kadrel::cli::Console console{std::cout, std::cerr, isatty(STDERR_FILENO) == 1};
  return kadrel::cli::run(std::vector<std::string>(argv + 1, argv + argc), console);
}

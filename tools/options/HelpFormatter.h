#pragma once

#include <CLI/CLI.hpp>
#include <cstddef>
#include <string>

namespace kadrel {

// CLI11's help, with every description wrapped to the width of the terminal it is shown on.
class HelpFormatter : public CLI::Formatter {
 public:
  explicit HelpFormatter(std::size_t width);

  std::string make_option(const CLI::Option* option, bool positional) const override;
  std::string make_subcommand(const CLI::App* command) const override;
  std::string make_description(const CLI::App* app) const override;

 private:
  std::size_t width_;
};

// Gives tool the help formatter for width; its subcommands declared after take it too.
void wrapHelp(CLI::App& tool, std::size_t width);

}  // namespace kadrel

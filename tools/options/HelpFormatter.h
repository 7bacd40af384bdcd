#pragma once

#include <CLI/CLI.hpp>
#include <cstddef>
#include <string>

namespace kadrel {

// CLI11's help, with every description wrapped to the width of the terminal it is shown on and
// its headings and markers in the chosen language.
class HelpFormatter : public CLI::Formatter {
 public:
  explicit HelpFormatter(std::size_t width);

  std::string make_option(const CLI::Option* option, bool positional) const override;
  std::string make_subcommand(const CLI::App* command) const override;
  std::string make_description(const CLI::App* app) const override;
  std::string make_group(std::string group, bool positional,
                         std::vector<const CLI::Option*> options) const override;
  std::string make_subcommands(const CLI::App* app, CLI::AppFormatMode mode) const override;

 private:
  std::size_t width_;
};

// Gives tool the help formatter for width and its help flag's text in the chosen language; its
// subcommands declared after take both too.
void wrapHelp(CLI::App& tool, std::size_t width);

}  // namespace kadrel

#include "options/HelpFormatter.h"

#include <memory>

#include "options/HelpLayout.h"

namespace kadrel {

namespace {

// Where CLI11 begins its descriptions.
constexpr std::size_t kDescriptionColumn = 30;

}  // namespace

HelpFormatter::HelpFormatter(std::size_t width) : width_(width) {
  column_width(helpColumn(kDescriptionColumn, width));
}

std::string HelpFormatter::make_option(const CLI::Option* option, bool positional) const {
  return helpEntry(make_option_name(option, positional) + make_option_opts(option),
                   make_option_desc(option), get_column_width(), width_);
}

std::string HelpFormatter::make_subcommand(const CLI::App* command) const {
  return helpEntry(command->get_display_name(true), command->get_description(), get_column_width(),
                   width_);
}

std::string HelpFormatter::make_description(const CLI::App* app) const {
  std::string description = CLI::Formatter::make_description(app);
  if (description.empty()) return description;
  description.pop_back();
  std::string text;
  for (const std::string& line : wrapped(description, width_)) text += line + "\n";
  return text;
}

void wrapHelp(CLI::App& tool, std::size_t width) {
  tool.formatter(std::make_shared<HelpFormatter>(width));
}

}  // namespace kadrel

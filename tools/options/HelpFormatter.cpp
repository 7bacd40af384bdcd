#include "options/HelpFormatter.h"

#include <memory>

#include "options/HelpLayout.h"
#include "platform/Translation.h"

namespace kadrel {

namespace {

// Where CLI11 begins its descriptions.
constexpr std::size_t kDescriptionColumn = 30;

// The names CLI11 gives the groups of options and of subcommands when the tool names none.
constexpr const char* kOptionsGroup = trMark("Options");
// Must match CLI11's text to the character, or make_subcommands leaves the heading as it is.
constexpr std::string_view kSubcommandsHeading = "\nSubcommands:\n";

}  // namespace

HelpFormatter::HelpFormatter(std::size_t width) : width_(width) {
  column_width(helpColumn(kDescriptionColumn, width));
  for (const char* word : {trMark("Usage"), trMark("OPTIONS"), trMark("SUBCOMMAND"),
                           trMark("SUBCOMMANDS"), trMark("Positionals"), trMark("REQUIRED"),
                           trMark("Needs"), trMark("Excludes"), trMark("Env")}) {
    // CLI11 looks a label up by its English word, so that stays the key.
    label(word, tr(word));
  }
}

std::string HelpFormatter::make_option(const CLI::Option* option, bool positional) const {
  // Name and markers go in as one head, since their joint length decides whether the description
  // moves to the next line.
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
  // Drops the line break CLI11 ends with, which wrapped would turn into an extra empty line. The
  // test above keeps pop_back off an empty text.
  description.pop_back();
  std::string text;
  for (const std::string& line : wrapped(description, width_)) text += line + "\n";
  return text;
}

std::string HelpFormatter::make_group(std::string group, bool positional,
                                      std::vector<const CLI::Option*> options) const {
  if (group == kOptionsGroup) group = tr(kOptionsGroup);
  return CLI::Formatter::make_group(group, positional, std::move(options));
}

std::string HelpFormatter::make_subcommands(const CLI::App* app, CLI::AppFormatMode mode) const {
  std::string text = CLI::Formatter::make_subcommands(app, mode);
  if (text.starts_with(kSubcommandsHeading)) {
    text.replace(0, kSubcommandsHeading.size(), "\n" + tr("Subcommands") + ":\n");
  }
  return text;
}

void wrapHelp(CLI::App& tool, std::size_t width) {
  tool.formatter(std::make_shared<HelpFormatter>(width));
  // Null when the tool has no help flag.
  if (CLI::Option* help = tool.get_help_ptr()) {
    help->description(tr("Print this help message and exit"));
  }
}

}  // namespace kadrel

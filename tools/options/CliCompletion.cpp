/*
 * Reads the options and subcommands of a CLI11 app into a CommandCompletion and has that written
 * as a bash script. It describes the app as it stands at the call, so everything to be completed
 * must be declared before. The completion subcommand only checks its argument here; the script's
 * text comes from bashCompletion.
 */
#include "options/CliCompletion.h"

#include <algorithm>

namespace kadrel {

namespace {

bool namesWords(const std::string& valueName) {
  // all_of is true for an empty text, hence the first test. step|wall passes, SOURCE and h264 do
  // not.
  return !valueName.empty() && std::all_of(valueName.begin(), valueName.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || c == '-' || c == '|';
  });
}

ValueOffer offerByValueName(const std::string& valueName) {
  if (valueName == "DIR") return {Offer::Folders, {}, {}};
  if (valueName == "FILE" || valueName == "OUTPUT" || valueName.find('.') != std::string::npos) {
    return {Offer::Files, {}, {}};
  }
  if (namesWords(valueName)) {
    std::string words = valueName;
    // compgen splits its words at blanks, so step|wall becomes step wall.
    std::replace(words.begin(), words.end(), '|', ' ');
    return {Offer::Words, words, {}};
  }
  return {};
}

OptionCompletion completionOf(const CLI::Option& option) {
  OptionCompletion completion;
  for (const std::string& name : option.get_lnames()) completion.names.push_back("--" + name);
  for (const std::string& name : option.get_snames()) completion.names.push_back("-" + name);
  // A value that may be left out is given as --option=VALUE, so the next word is not it.
  completion.takesValue = option.get_type_size_max() > 0 && option.get_expected_min() > 0;
  const auto shared = std::find_if(
      sharedOptions().begin(), sharedOptions().end(),
      [&](const ProgramOption& known) { return option.check_name(std::string(known.name)); });
  // The shared declaration goes first: by its value name SOURCE, --camera would offer nothing.
  completion.value =
      shared != sharedOptions().end() ? offerOf(*shared) : offerByValueName(option.get_type_name());
  return completion;
}

CommandCompletion commandOf(const CLI::App& command, bool withSubcommands) {
  CommandCompletion completion{command.get_name(), {}, {}, {}};
  for (const CLI::Option* option : command.get_options()) {
    if (!option->get_positional()) {
      completion.options.push_back(completionOf(*option));
    } else if (completion.operands.offer == Offer::Nothing) {
      // A level holds one offer for all its operands: the first positional that offers something
      // sets it, and later ones do not change it.
      completion.operands = offerByValueName(option->get_type_name());
    }
  }
  if (withSubcommands) {
    // The empty filter asks CLI11 for all declared subcommands, not just those parsed.
    for (const CLI::App* sub : command.get_subcommands({})) {
      completion.commands.push_back(commandOf(*sub, false));
    }
  }
  return completion;
}

}  // namespace

CLI::App* addCompletionCommand(CLI::App& tool) {
  CLI::App* command =
      tool.add_subcommand("completion", "Prints the bash completion script of " + tool.get_name());
  // The value name bash is in lower case, so offerByValueName also offers it as the word to
  // complete.
  command
      ->add_option_function<std::string>(
          "shell",
          [](const std::string& shell) {
            if (shell != "bash")
              throw CLI::ValidationError("shell needs bash, not '" + shell + "'");
          },
          "The shell to complete in")
      ->required()
      ->type_name("bash");
  return command;
}

CommandCompletion completionOf(const CLI::App& tool) {
  return commandOf(tool, true);
}

std::string bashCompletion(const CLI::App& tool) {
  return bashCompletionScript(completionOf(tool));
}

}  // namespace kadrel

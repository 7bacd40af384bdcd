#pragma once

#include <string>
#include <vector>

#include "options/ProgramOption.h"

namespace kadrel {

// What a shell offers for one value: an Offer with its words and glob held as text.
struct ValueOffer {
  Offer offer = Offer::Nothing;
  std::string words;
  std::string glob;
};

struct OptionCompletion {
  std::vector<std::string> names;  // every spelling: "--help", "-h"
  bool takesValue = false;         // the next word is its value
  ValueOffer value;
};

// A program, or one of its subcommands, as a shell completes its words.
struct CommandCompletion {
  std::string name;
  std::vector<OptionCompletion> options;
  ValueOffer operands;                      // the words that are not options
  std::vector<CommandCompletion> commands;  // the subcommands, one level deep
};

[[nodiscard]] ValueOffer offerOf(const ProgramOption& option);
[[nodiscard]] OptionCompletion completionOf(const ProgramOption& option);

// A bash script that completes the program's options, subcommands and values once sourced (as
// bash-completion does with share/bash-completion/completions/NAME).
[[nodiscard]] std::string bashCompletionScript(const CommandCompletion& program);

}  // namespace kadrel

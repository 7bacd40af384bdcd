/*
 * Writes the text of a bash script that completes a program's words. The script holds an offer
 * function that fills COMPREPLY, four case functions that look up a level (the program or a
 * subcommand) and in part an option, a main function that works out the level and the word being
 * completed, and the line that registers it. Options and subcommands are fixed when the script is
 * written; files and globs are looked up at each completion.
 */
#include "options/BashCompletion.h"

#include <algorithm>
#include <cctype>
#include <utility>

namespace kadrel {

namespace {

// text as one word of bash, taken literally.
std::string quoted(const std::string& text) {
  // Single quotes keep $, * and blanks literal. A quote inside closes the text, adds an escaped
  // quote and opens it again: it's becomes 'it'\''s'.
  std::string out = "'";
  for (const char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

std::string functionName(const std::string& program) {
  std::string name = "_" + program;
  // kadrel-cli becomes _kadrel_cli. The cast matters because isalnum is undefined for a negative
  // char.
  std::replace_if(
      name.begin(), name.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); },
      '_');
  return name;
}

std::string joined(const std::vector<std::string>& words) {
  std::string text;
  for (const std::string& word : words) text += (text.empty() ? "" : " ") + word;
  return text;
}

// The call of the offer function that offers value, or nothing when it offers nothing.
std::string offerCall(const std::string& function, const ValueOffer& value) {
  switch (value.offer) {
    case Offer::Nothing:
      return {};
    case Offer::Files:
      return function + "_offer files";
    case Offer::Folders:
      return function + "_offer folders";
    case Offer::Words:
      // The glob is quoted so that bash expands it only inside the offer function, at each
      // completion. --camera gives: words 'auto test none' '/dev/video*'.
      return function + "_offer words " + quoted(value.words) +
             (value.glob.empty() ? "" : " " + quoted(value.glob));
  }
  return {};
}

// The program itself and each subcommand, with the name its cases know it by ("" for the
// program).
std::vector<std::pair<std::string, const CommandCompletion*>> levels(
    const CommandCompletion& program) {
  // The pointers lead into program, which must outlive the result. Subcommands of subcommands are
  // not visited.
  std::vector<std::pair<std::string, const CommandCompletion*>> all = {{"", &program}};
  for (const CommandCompletion& command : program.commands)
    all.emplace_back(command.name, &command);
  return all;
}

// One case function: for each level and option that bodyOf gives a body for, a pattern "LEVEL
// OPTION" and the body.
template <typename BodyOf>
std::string optionCases(const CommandCompletion& program, const std::string& name,
                        const std::string& comment, const std::string& otherwise, BodyOf bodyOf) {
  std::string text = name + "() {  # " + comment + "\n  case \"$1 $2\" in\n";
  for (const auto& [level, command] : levels(program)) {
    for (const OptionCompletion& option : command->options) {
      const std::string body = bodyOf(option);
      // Without a pattern the option falls through to otherwise.
      if (body.empty()) continue;
      for (const std::string& spelling : option.names) {
        // The program's level is empty, so its --camera gets the pattern ' --camera', with the
        // leading blank that "$1 $2" yields.
        text += "    " + quoted(level + " " + spelling) + ") " + body + " ;;\n";
      }
    }
  }
  // otherwise stands after esac, so a body that must not run on into it has to return by itself.
  return text + "  esac\n" + otherwise + "}\n";
}

// One case function: for each level that bodyOf gives a body for, a pattern "LEVEL" and the body.
template <typename BodyOf>
std::string commandCases(const CommandCompletion& program, const std::string& name,
                         const std::string& comment, BodyOf bodyOf) {
  std::string text = name + "() {  # " + comment + "\n  case \"$1\" in\n";
  for (const auto& [level, command] : levels(program)) {
    const std::string body = bodyOf(level, *command);
    if (!body.empty()) text += "    " + quoted(level) + ") " + body + " ;;\n";
  }
  return text + "  esac\n}\n";
}

std::string offerFunction(const std::string& function) {
  // cur is a local of the main function, which bash lets the functions it calls see. mapfile takes
  // one offer per line, so a file name with blanks stays whole; the -- keeps a word such as --ca
  // from being read as an option of compgen. A glob that matches nothing leaves just the words.
  return function +
         "_offer() {  # files | folders | words WORDS [GLOB]: those that begin with the word "
         "being completed\n"
         "  case $1 in\n"
         "    files)\n"
         "      compopt -o filenames 2>/dev/null\n"
         "      mapfile -t COMPREPLY < <(compgen -f -- \"$cur\") ;;\n"
         "    folders)\n"
         "      compopt -o filenames 2>/dev/null\n"
         "      mapfile -t COMPREPLY < <(compgen -d -- \"$cur\") ;;\n"
         "    words)\n"
         "      local offered=$2\n"
         "      [[ -n ${3-} ]] && offered+=\" $(compgen -G \"$3\")\"\n"
         "      mapfile -t COMPREPLY < <(compgen -W \"$offered\" -- \"$cur\") ;;\n"
         "  esac\n"
         "}\n";
}

std::string mainFunction(const CommandCompletion& program, const std::string& function) {
  // For --out=fi bash passes --out, = and fi: prev is = at first, so it is taken from one word
  // further back. With the cursor right behind the =, cur is emptied and prev is already --out.
  std::string text =
      function +
      "() {\n"
      "  local cur=${COMP_WORDS[COMP_CWORD]} prev='' command='' word i\n"
      "  ((COMP_CWORD > 0)) && prev=${COMP_WORDS[COMP_CWORD - 1]}\n"
      "  # bash splits --option=value at the \"=\": the value follows a word \"=\".\n"
      "  if [[ $cur == = ]]; then\n"
      "    cur=''\n"
      "  elif [[ $prev == = ]] && ((COMP_CWORD > 1)); then\n"
      "    prev=${COMP_WORDS[COMP_CWORD - 2]}\n"
      "  fi\n"
      "  COMPREPLY=()\n";
  // Without subcommands the scan is left out and command stays empty, the program's level. The
  // scan ends before the word being completed and skips values, so that in --camera test show the
  // command is show; for --camera=test it steps over the = as well.
  if (!program.commands.empty()) {
    text +=
        "  # The subcommand is the first word that is neither an option nor an option's value.\n"
        "  for ((i = 1; i < COMP_CWORD; i++)); do\n"
        "    word=${COMP_WORDS[i]}\n"
        "    if " +
        function +
        "_takes_value \"$command\" \"$word\"; then\n"
        "      [[ ${COMP_WORDS[i + 1]} == = ]] && ((i += 1))\n"
        "      ((i += 1))\n"
        "    elif [[ -z $command && $word != -* && $word != = ]]; then\n"
        "      command=$word\n"
        "    fi\n"
        "  done\n";
  }
  // The order decides: a word after an option that takes a value is completed as that value, even
  // when it begins with a dash. Then come option names and, last, operands.
  text += "  if " + function + "_takes_value \"$command\" \"$prev\"; then\n    " + function +
          "_value \"$command\" \"$prev\"\n"
          "  elif [[ $cur == -* ]]; then\n    " +
          function + "_offer words \"$(" + function +
          "_options \"$command\")\"\n"
          "  else\n    " +
          function +
          "_operands \"$command\"\n"
          "  fi\n"
          "  return 0\n"
          "}\n";
  return text;
}

}  // namespace

ValueOffer offerOf(const ProgramOption& option) {
  return {option.offer, std::string(option.words), std::string(option.glob)};
}

OptionCompletion completionOf(const ProgramOption& option) {
  return {{std::string(option.name)}, !option.valueName.empty(), offerOf(option)};
}

std::string bashCompletionScript(const CommandCompletion& program) {
  const std::string function = functionName(program.name);
  std::string script = "# bash completion for " + program.name + ", written by " + program.name +
                       " itself from the options it declares.\n\n";
  script += offerFunction(function) + "\n";
  script += optionCases(program, function + "_takes_value",
                        "LEVEL OPTION: true when OPTION takes a value", "  return 1\n",
                        [](const OptionCompletion& option) {
                          return option.takesValue ? std::string("return 0") : std::string();
                        }) +
            "\n";
  script +=
      optionCases(program, function + "_value", "LEVEL OPTION: offers the values of OPTION", "",
                  [&function](const OptionCompletion& option) {
                    // An option whose value offers nothing gets no case here, yet _takes_value
                    // still knows it, so the main function offers nothing instead of operands.
                    return option.takesValue ? offerCall(function, option.value) : std::string();
                  }) +
      "\n";
  script += commandCases(program, function + "_options", "LEVEL: prints its options",
                         [](const std::string&, const CommandCompletion& command) {
                           std::vector<std::string> names;
                           for (const OptionCompletion& option : command.options) {
                             names.insert(names.end(), option.names.begin(), option.names.end());
                           }
                           return names.empty() ? std::string() : "echo " + quoted(joined(names));
                         }) +
            "\n";
  script +=
      commandCases(program, function + "_operands", "LEVEL: offers the words that are not options",
                   [&function](const std::string& level, const CommandCompletion& command) {
                     // Until a subcommand is typed, its name is the operand to complete; the
                     // program's own operands are then not offered.
                     if (level.empty() && !command.commands.empty()) {
                       std::vector<std::string> names;
                       for (const CommandCompletion& sub : command.commands) {
                         names.push_back(sub.name);
                       }
                       return offerCall(function, {Offer::Words, joined(names), {}});
                     }
                     return offerCall(function, command.operands);
                   }) +
      "\n";
  script += mainFunction(program, function) + "\n";
  script += "complete -F " + function + " " + program.name + "\n";
  return script;
}

}  // namespace kadrel

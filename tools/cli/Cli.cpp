#include "cli/Cli.h"

#include <algorithm>

#include "options/HelpFormatter.h"
#include "options/ParseProblem.h"
#include "platform/Translation.h"
#include "platform/Version.h"

namespace kadrel::cli {

namespace {

constexpr const char* kTool = "kadrel-cli";

// The words CLI11 parses, which it takes last word first.
std::vector<std::string> reversed(std::vector<std::string> args) {
  std::reverse(args.begin(), args.end());
  return args;
}

// What went wrong, said as the user typed it: a first word that names no command is called so.
std::string problemOf(const CLI::ParseError& error, const std::vector<std::string>& args,
                      const CLI::App* command) {
  if (command || args.empty()) return parseProblem(error);
  return fillIn(args[0].starts_with('-') ? tr("unknown option '{1}'") : tr("unknown command '{1}'"),
                {args[0]});
}

int refuse(const CLI::App& tool, const CLI::App* command, const std::string& problem,
           Console& console) {
  const std::string name =
      command ? std::string(kTool) + " " + command->get_name() : std::string(kTool);
  console.err << name << ": " << problem << ".\n";
  if (!command) {
    console.err << tool.help();
    return exitUsage;
  }
  console.err << HelpFormatter(console.helpWidth).make_usage(command, name)
              << fillIn(tr("Run '{1} --help' for the options."), {name}) << "\n";
  return exitUsage;
}

}  // namespace

CLI::Option* addRead(CLI::App& options, const std::string& name, const std::string& what,
                     std::function<bool(const std::string&)> read, const std::string& description) {
  return options.add_option_function<std::string>(
      name,
      [name, what, read](const std::string& text) {
        if (!read(text)) refuseUse(fillIn(tr("{1} needs {2}, not '{3}'"), {name, what, text}));
      },
      description);
}

void refuseUse(const std::string& message) {
  throw CLI::ValidationError(message);
}

int run(const std::vector<std::string>& args, Console& console) {
  CLI::App tool(
      tr("Kadrel's time-lapse tools: capture frames from a camera, render frames into an "
         "FLV video, show what a video holds, upload a video to the gateway, share an uploaded "
         "video, plan a capture."),
      kTool);
  tool.require_subcommand(1);
  tool.set_version_flag("--version", versionText(kTool), tr("Print the version and exit"));
  wrapHelp(tool, console.helpWidth);
  const std::vector<Command> commands = {
      renderCommand(tool), infoCommand(tool), captureCommand(tool),   uploadCommand(tool),
      shareCommand(tool),  planCommand(tool), completionCommand(tool)};
  std::vector<std::string> words = reversed(args);
  try {
    tool.parse(words);
  } catch (const CLI::CallForHelp&) {
    console.out << tool.help();
    return exitOk;
  } catch (const CLI::CallForVersion& version) {
    console.out << version.what() << "\n";
    return exitOk;
  } catch (const CLI::ParseError& error) {
    const auto chosen = tool.get_subcommands();
    const CLI::App* command = chosen.empty() ? nullptr : chosen.front();
    return refuse(tool, command, problemOf(error, args, command), console);
  }
  const CLI::App* chosen = tool.get_subcommands().front();
  const auto command = std::find_if(commands.begin(), commands.end(),
                                    [&](const Command& c) { return c.options == chosen; });
  return command->run(console);
}

}  // namespace kadrel::cli

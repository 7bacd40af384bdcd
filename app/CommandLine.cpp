#include "CommandLine.h"

#include <charconv>
#include <optional>
#include <string_view>
#include <vector>

#include "options/HelpLayout.h"
#include "options/ProgramOption.h"
#include "platform/Translation.h"

namespace kadrel {

namespace {

// Every option of the program: the parser, the help and the completion read this table. Those
// that kadrel-cli takes too are declared once for both.
struct Declared {
  ProgramOption option;
  std::string_view helpEnd = {};  // what the app adds to a shared option's help
};

constexpr ProgramOption kCompletionOption{"--completion", "SHELL",
                                          trMark("Print the bash completion script (--completion "
                                                 "bash) and exit"),
                                          Offer::Words, "bash"};

constexpr Declared kOptions[] = {
    {{"--help", "", trMark("Show this text and exit")}},
    {{"--version", "", trMark("Show the version and exit")}},
    {{"--size", "WxH",
      trMark("Screen size in pixels, portrait (default 480x800); the window shows it scaled to "
             "fit")}},
    {kCameraOption, trMark(" (default: the camera chosen in Settings, else auto)")},
    {kPrivateDirOption},
    {kStorageRootOption},
    {{"--stats", "", trMark("On exit, print how often the window painted")}},
    {kCompletionOption},
};

// Where the help's texts begin, on a line wide enough.
constexpr std::size_t kTextColumn = 25;

const ProgramOption* declared(std::string_view name) {
  for (const Declared& entry : kOptions) {
    if (entry.option.name == name) return &entry.option;
  }
  return nullptr;
}

std::string optionsHelp(std::size_t column, std::size_t width) {
  std::string text;
  for (const auto& [option, helpEnd] : kOptions) {
    const std::string value = option.valueName.empty() ? "" : " " + std::string(option.valueName);
    const std::string end = helpEnd.empty() ? "" : tr(std::string(helpEnd));
    const std::string help = tr(std::string(option.help)) + end + ".";
    text += helpEntry(std::string(option.name) + value, help, column, width);
  }
  return text;
}

struct Option {
  std::string name;
  std::string value;
};

bool parseSide(std::string_view text, int& side) {
  const auto end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, side);
  return error == std::errc() && stop == end && side >= CommandLine::kMinSide &&
         side <= CommandLine::kMaxSide;
}

bool parseSize(const std::string& text, CommandLine& line) {
  const auto cross = text.find('x');
  if (cross == std::string::npos) return false;
  const std::string_view view(text);
  return parseSide(view.substr(0, cross), line.width) &&
         parseSide(view.substr(cross + 1), line.height);
}

CommandLine answer(CommandLine::Action action, std::string error = {}) {
  CommandLine line;
  line.action = action;
  line.error = std::move(error);
  return line;
}

CommandLine failure(std::string error) {
  return answer(CommandLine::Action::Fail, std::move(error));
}

// Applies one option that takes a value; returns the error, or nothing.
std::optional<std::string> apply(const Option& option, CommandLine& line) {
  if (option.name == "--size") {
    if (!parseSize(option.value, line)) {
      return fillIn(tr("--size wants WIDTHxHEIGHT, each from {1} to {2} (got \"{3}\")"),
                    {std::to_string(CommandLine::kMinSide), std::to_string(CommandLine::kMaxSide),
                     option.value});
    }
    if (line.width > line.height) {
      return fillIn(tr("--size wants a portrait size, no wider than high (got \"{1}\")"),
                    {option.value});
    }
  } else if (option.name == kCameraOption.name) {
    const Result<CameraName> camera = readCamera(option.value);
    if (!camera) return camera.error();
    line.camera = *camera;
  } else if (option.name == kCompletionOption.name) {
    if (option.value != kCompletionOption.words) {
      return fillIn(tr("{1} needs bash, not \"{2}\""), {option.name, option.value});
    }
    line.action = CommandLine::Action::Completion;
  } else if (Status named = readFolder(option.name, option.value); !named) {
    return named.error();
  }
  return std::nullopt;
}

}  // namespace

CommandLine CommandLine::parse(const std::vector<std::string>& args) {
  CommandLine line;
  line.args = args;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--help" || arg == "-h") return answer(Action::Help);
    if (arg == "--version") return answer(Action::Version);
    if (arg == "--stats") {
      line.stats = true;
      continue;
    }
    if (arg.rfind("--", 0) != 0) {
      if (arg.size() > 1 && arg[0] == '-') {
        if (i + 1 < args.size() && args[i + 1].rfind("-", 0) != 0) ++i;
        continue;
      }
      return failure(fillIn(tr("unexpected argument \"{1}\""), {arg}));
    }
    Option option;
    const auto equals = arg.find('=');
    option.name = arg.substr(0, equals);
    const ProgramOption* known = declared(option.name);
    if (!known) return failure(fillIn(tr("unknown option \"{1}\""), {option.name}));
    if (known->valueName.empty()) return failure(fillIn(tr("{1} takes no value"), {option.name}));
    if (equals != std::string::npos) {
      option.value = arg.substr(equals + 1);
    } else if (i + 1 < args.size()) {
      option.value = args[++i];
    } else {
      return failure(fillIn(tr("{1} wants a value"), {option.name}));
    }
    if (const auto error = apply(option, line)) return failure(*error);
  }
  return line;
}

Status CommandLine::cameraPresence() const {
  return camera ? camera->presence() : Status();
}

std::string CommandLine::helpText(std::size_t width) {
  const std::size_t column = helpColumn(kTextColumn, width);
  const auto key = [&](std::string_view keys, std::string_view action) {
    return helpEntry(keys, action, column, width);
  };
  std::string text = tr("Usage: kadrel [options]") + "\n" + tr("A time-lapse camera.") + "\n\n" +
                     tr("Options") + ":\n" + optionsHelp(column, width);
  for (const std::string& line : wrapped(tr("Options with one dash go to Qt, e.g. -platform "
                                            "offscreen."),
                                         width > 2 ? width - 2 : 1)) {
    text += "  " + line + "\n";
  }
  return text + "\n" + tr("Keys") + ":\n" + key("Esc, Alt+Left", tr("Back")) +
         key("F11, Menu", tr("Menu (switches full screen)")) + key("Home", tr("Home")) +
         key("Ctrl+F", tr("Search")) +
         key(tr("Enter, Backspace"), tr("Confirm and delete in text fields"));
}

CommandCompletion CommandLine::completion() {
  CommandCompletion program{"kadrel", {}, {}, {}};
  for (const Declared& entry : kOptions) program.options.push_back(completionOf(entry.option));
  return program;
}

}  // namespace kadrel

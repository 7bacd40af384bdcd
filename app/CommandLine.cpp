#include "CommandLine.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <string_view>
#include <vector>

namespace kadrel {

namespace {

// Every option of the program: the parser and the help both read this table.
struct Declared {
  std::string_view name;
  std::string_view value;  // what the value stands for; empty for a switch
  std::string_view help;
};

constexpr Declared kOptions[] = {
    {"--help", "", "Show this text and exit."},
    {"--version", "", "Show the version and exit."},
    {"--size", "WxH",
     "Screen size in pixels, portrait (default 480x800); the window shows it scaled to fit."},
    {"--camera", "SOURCE",
     "auto, test (a moving test picture), none (no camera), a video device such as "
     "/dev/video0, a network camera rtsp://… or http(s)://… (MJPEG stream or snapshot), "
     "file:PATH (a video played over and over) or lavfi:GRAPH (an FFmpeg filter such as "
     "testsrc2) (default: the camera chosen in Settings, else auto)."},
    {"--private-dir", "DIR",
     "Private folder for settings.xml and kadrel.conf (default $XDG_DATA_HOME/kadrel; env "
     "KADREL_PRIVATE_DIR)."},
    {"--storage-root", "DIR",
     "Folder that holds the media folder \"Kadrel\" (default the documents folder; env "
     "KADREL_STORAGE_ROOT)."},
    {"--stats", "", "On exit, print how often the window painted."},
};

// The help's columns: option names from the left margin, their texts from kTextColumn to
// kLineWidth.
constexpr std::size_t kTextColumn = 25;
constexpr std::size_t kLineWidth = 80;

const Declared* declared(std::string_view name) {
  for (const Declared& option : kOptions) {
    if (option.name == name) return &option;
  }
  return nullptr;
}

// The text broken into lines of at most width characters, at blanks.
std::vector<std::string> wrapped(std::string_view text, std::size_t width) {
  std::vector<std::string> lines{{}};
  while (!text.empty()) {
    const std::size_t blank = text.find(' ');
    const std::string_view word = text.substr(0, blank);
    text = blank == std::string_view::npos ? std::string_view() : text.substr(blank + 1);
    std::string& line = lines.back();
    if (!line.empty() && line.size() + 1 + word.size() > width) {
      lines.emplace_back(word);
    } else {
      line += (line.empty() ? "" : " ") + std::string(word);
    }
  }
  return lines;
}

// One entry of the help: its name from the left margin, its text wrapped from kTextColumn.
std::string helpRow(std::string_view name, std::string_view text) {
  std::string head = "  " + std::string(name);
  head.resize(std::max(head.size() + 1, kTextColumn), ' ');
  std::string row;
  for (const std::string& line : wrapped(text, kLineWidth - kTextColumn)) {
    row += head + line + "\n";
    head.assign(kTextColumn, ' ');
  }
  return row;
}

std::string optionsHelp() {
  std::string text;
  for (const Declared& option : kOptions) {
    const std::string value = option.value.empty() ? "" : " " + std::string(option.value);
    text += helpRow(std::string(option.name) + value, option.help);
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
      return "--size wants WIDTHxHEIGHT, each from " + std::to_string(CommandLine::kMinSide) +
             " to " + std::to_string(CommandLine::kMaxSide) + " (got \"" + option.value + "\")";
    }
    if (line.width > line.height) {
      return "--size wants a portrait size, no wider than high (got \"" + option.value + "\")";
    }
  } else if (option.name == "--camera") {
    const Result<CameraName> camera = CameraName::parse(option.value);
    if (!camera) return "--camera: " + camera.error();
    line.camera = *camera;
  } else if (option.value.empty()) {
    return option.name + " wants a folder";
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
      return failure("unexpected argument \"" + arg + "\"");
    }
    Option option;
    const auto equals = arg.find('=');
    option.name = arg.substr(0, equals);
    const Declared* known = declared(option.name);
    if (!known) return failure("unknown option \"" + option.name + "\"");
    if (known->value.empty()) return failure(option.name + " takes no value");
    if (equals != std::string::npos) {
      option.value = arg.substr(equals + 1);
    } else if (i + 1 < args.size()) {
      option.value = args[++i];
    } else {
      return failure(option.name + " wants a value");
    }
    if (const auto error = apply(option, line)) return failure(*error);
  }
  return line;
}

Status CommandLine::cameraPresence() const {
  return camera ? camera->presence() : Status();
}

std::string CommandLine::helpText() {
  return "Usage: kadrel [options]\n"
         "A time-lapse camera.\n"
         "\n"
         "Options:\n" +
         optionsHelp() + "  Options with one dash go to Qt, e.g. -platform offscreen.\n\nKeys:\n" +
         helpRow("Esc, Alt+Left", "Back") + helpRow("F11, Menu", "Menu (switches full screen)") +
         helpRow("Home", "Home") + helpRow("Ctrl+F", "Search") +
         helpRow("Enter, Backspace", "Confirm and delete in text fields");
}

}  // namespace kadrel

#include "CommandLine.h"

#include <algorithm>
#include <charconv>
#include <optional>

namespace kadrel {

namespace {

struct Option {
  std::string name;
  std::string value;
  bool hasValue = false;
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
  static const std::vector<std::string> withValue = {"--size", "--camera", "--private-dir",
                                                     "--storage-root"};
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
    if (std::find(withValue.begin(), withValue.end(), option.name) == withValue.end()) {
      return failure("unknown option \"" + option.name + "\"");
    }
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

std::string CommandLine::helpText() {
  return "Usage: kadrel [options]\n"
         "A time-lapse camera.\n"
         "\n"
         "Options:\n"
         "  --help                 Show this text and exit.\n"
         "  --version              Show the version and exit.\n"
         "  --size WxH             Screen size in pixels, portrait (default 480x800); the\n"
         "                         window shows it scaled to fit.\n"
         "  --camera SOURCE        auto, test (a moving test picture), none (no camera),\n"
         "                         a video device such as /dev/video0, a network camera\n"
         "                         rtsp://… or http(s)://… (MJPEG stream or snapshot),\n"
         "                         file:PATH (a video played over and over) or\n"
         "                         lavfi:GRAPH (an FFmpeg filter such as testsrc2)\n"
         "                         (default auto).\n"
         "  --private-dir DIR      Private folder for settings.xml and kadrel.conf\n"
         "                         (default $XDG_DATA_HOME/kadrel; env KADREL_PRIVATE_DIR).\n"
         "  --storage-root DIR     Folder that holds the media folder \"Kadrel\"\n"
         "                         (default the documents folder; env KADREL_STORAGE_ROOT).\n"
         "  --stats                On exit, print how often the window painted.\n"
         "  Options with one dash go to Qt, e.g. -platform offscreen.\n"
         "\n"
         "Keys:\n"
         "  Esc, Alt+Left          Back\n"
         "  F11, Menu              Menu (switches full screen)\n"
         "  Home                   Home\n"
         "  Ctrl+F                 Search\n"
         "  Enter, Backspace       Confirm and delete in text fields\n";
}

}  // namespace kadrel

#include <charconv>
#include <csignal>
#include <memory>
#include <optional>

#include "capture/Cam.h"
#include "capture/Capture.h"
#include "cli/Command.h"
#include "platform/CameraFactory.h"
#include "platform/Headless.h"
#include "platform/RealtimeLoop.h"
#include "settings/Settings.h"

namespace kadrel::cli {

namespace {

constexpr std::string_view usageLine =
    "capture [--camera auto|test|none|/dev/videoN] --every 5s|2m [--frames N | --for 90s|2m] "
    "[--resolution 720x480] [--storage-root DIR]";
// How long the camera may take to deliver its first picture.
constexpr double kFirstPictureMs = 5000;
// The largest count the settings hold (five digits); it also keeps minutes in seconds in range.
constexpr long long kLargestCount = 99999;

volatile std::sig_atomic_t interrupted = 0;

void onInterrupt(int) {
  interrupted = 1;
}

struct CaptureArguments {
  CameraName camera;
  std::string every;
  std::string timeScale;
  std::string limitMode = "user";
  std::string limitValue;
  std::string resolution = "720x480";
  std::vector<std::string> pathOptions;
};

std::optional<long long> wholeNumber(std::string_view text) {
  long long value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || value < 1 ||
      value > kLargestCount) {
    return std::nullopt;
  }
  return value;
}

// "90s" or "2m": the number and its unit.
std::optional<std::pair<long long, char>> duration(const std::string& text) {
  if (text.size() < 2 || (text.back() != 's' && text.back() != 'm')) return std::nullopt;
  const auto number = wholeNumber(std::string_view(text).substr(0, text.size() - 1));
  if (!number) return std::nullopt;
  return std::make_pair(*number, text.back());
}

// Reads the options; returns an error text for the user, empty when all is well.
std::string parse(const std::vector<std::string>& args, CaptureArguments& parsed) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& word = args[i];
    if (i + 1 == args.size()) return word + " needs a value.";
    const std::string& value = args[++i];
    if (word == "--camera") {
      const Result<CameraName> camera = CameraName::parse(value);
      if (!camera) return "--camera: " + camera.error() + ".";
      parsed.camera = *camera;
    } else if (word == "--every") {
      const auto every = duration(value);
      if (!every) {
        return "--every needs 1 to 99999 seconds or minutes such as 5s or 2m, not '" + value + "'.";
      }
      parsed.every = std::to_string(every->first);
      parsed.timeScale = every->second == 's' ? "seconds" : "minutes";
    } else if ((word == "--frames" || word == "--for") && parsed.limitMode != "user") {
      return "Give either --frames or --for, not both.";
    } else if (word == "--frames") {
      const auto frames = wholeNumber(value);
      if (!frames) return "--frames needs a count from 1 to 99999, not '" + value + "'.";
      parsed.limitMode = "frame";
      parsed.limitValue = std::to_string(*frames);
    } else if (word == "--for") {
      const auto length = duration(value);
      if (!length) {
        return "--for needs 1 to 99999 seconds or minutes such as 90s or 2m, not '" + value + "'.";
      }
      parsed.limitMode = "time";
      parsed.limitValue = std::to_string(length->first * (length->second == 'm' ? 60 : 1));
    } else if (word == "--resolution") {
      if (!parseResolution(value)) return "--resolution needs WIDTHxHEIGHT, not '" + value + "'.";
      parsed.resolution = value;
    } else if (word == "--storage-root") {
      parsed.pathOptions = {word, value};
    } else {
      return "Unknown option " + word + ".";
    }
  }
  if (parsed.every.empty()) return "--every is needed.";
  return {};
}

std::shared_ptr<XmlRecord> settingsOf(const CaptureArguments& arguments) {
  auto settings = std::make_shared<XmlRecord>(*XmlRecord::parse(Settings::defaultText()));
  settings->setValue("captureEvery", arguments.every);
  settings->setValue("timeScale", arguments.timeScale);
  settings->setValue("captureMethod", "disk");
  settings->setValue("limitMode", arguments.limitMode);
  settings->setValue("limitValue", arguments.limitValue);
  settings->setValue("resolution", arguments.resolution);
  return settings;
}

int capture(const std::vector<std::string>& args, Console& console) {
  CaptureArguments arguments;
  if (const std::string problem = parse(args, arguments); !problem.empty()) {
    console.err << "kadrel-cli capture: " << problem << "\nUsage: kadrel-cli " << usageLine << "\n";
    return exitUsage;
  }
  RealtimeLoop loop;
  const std::unique_ptr<Camera> camera = makeCamera(arguments.camera, loop);
  if (!camera->isSupported()) {
    console.err << "kadrel-cli capture: no camera found (try --camera test).\n";
    return exitFailed;
  }

  Files files;
  Stage stage(loop, 480, 800);
  Navigator nav(stage);
  HeadlessDevice device;
  NoLinks links;
  const Paths paths = Paths::resolve(arguments.pathOptions);
  AppContext context{loop,
                     files,
                     stage,
                     nav,
                     device,
                     links,
                     *camera,
                     paths,
                     Config(),
                     paths.mediaFolder(),
                     settingsOf(arguments)};
  Cam cam(context);
  std::string problem;
  camera->onFailure = [&](const std::string& reason) {
    problem = reason;
    loop.quit();
  };
  if (const Status opened = cam.initCamera(); !opened) {
    console.err << "kadrel-cli capture: " << opened.error() << "\n";
    return exitFailed;
  }

  Capture engine(context, cam);
  engine.onFrameStored = [&](const CaptureProgress& progress) {
    console.out << "frame " << progress.frames << "  "
                << Capture::formatElapsed(static_cast<long long>(progress.elapsedMs / 1000)) << "  "
                << progress.file.string() << "  " << progress.storageText << std::endl;
  };
  engine.onStopped = [&](const std::string& why) {
    problem = why;
    loop.quit();
  };

  interrupted = 0;
  auto previous = std::signal(SIGINT, onInterrupt);
  // The first frame is taken as soon as the camera shows a picture; Ctrl+C ends the capture
  // and keeps every frame.
  loop.onFrame([&] {
    if (interrupted) {
      interrupted = 0;
      if (engine.running()) {
        engine.stopCaptureHandler();
      } else {
        loop.quit();
      }
    } else if (!engine.running() && problem.empty() && engine.captureFrames == 0) {
      if (camera->pictureWidth() > 0) {
        engine.startCapture(context.settings, CaptureHandoff::Report);
      } else if (loop.now() > kFirstPictureMs) {
        problem = "The camera gave no picture within 5 s";
        loop.quit();
      }
    }
  });
  loop.run();
  std::signal(SIGINT, previous);

  if (!problem.empty()) console.err << "kadrel-cli capture: " << problem << "\n";
  if (engine.captureFrames > 0) console.out << engine.tempDir.string() << "\n";
  return problem.empty() ? exitOk : exitFailed;
}

}  // namespace

Command captureCommand() {
  return {"capture", usageLine, capture};
}

}  // namespace kadrel::cli

#include <charconv>
#include <csignal>
#include <memory>
#include <optional>

#include "capture/Cam.h"
#include "capture/Capture.h"
#include "cli/Command.h"
#include "media/VideoList.h"
#include "platform/CameraFactory.h"
#include "platform/RealtimeLoop.h"
#include "settings/Settings.h"

namespace kadrel::cli {

namespace {

constexpr std::string_view usageLine =
    "capture [--camera auto|test|none|/dev/videoN|rtsp://…|http(s)://…|file:PATH|lavfi:GRAPH] "
    "--every 5s|2m [--frames N | --for 90s|2m] "
    "[--resolution 720x480] [--storage-root DIR] | --resume tempCaptured_N [--camera ...] "
    "[--storage-root DIR]";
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
  // The capture folder to continue (a name in the media folder's tmp, or a path).
  std::string resume;
  bool captureOptions = false;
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
    parsed.captureOptions = parsed.captureOptions ||
                            (word != "--camera" && word != "--resume" && word != "--storage-root");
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
      if (value.empty()) return "--storage-root needs a folder, not an empty text.";
      parsed.pathOptions = {word, value};
    } else if (word == "--resume") {
      if (value.empty()) return "--resume needs a capture folder such as tempCaptured_1.";
      parsed.resume = value;
    } else {
      return "Unknown option " + word + ".";
    }
  }
  if (!parsed.resume.empty() && parsed.captureOptions) {
    return "--resume goes on with the capture's own settings: give only --camera and "
           "--storage-root with it.";
  }
  if (parsed.resume.empty() && parsed.every.empty()) return "--every is needed.";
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
  const Paths paths = Paths::resolve(arguments.pathOptions);
  const std::filesystem::path mediaFolder = paths.mediaFolder();
  const std::shared_ptr<XmlRecord> settings = settingsOf(arguments);
  Cam cam(*camera, settings);
  if (const Status opened = cam.initCamera(); !opened) {
    console.err << "kadrel-cli capture: " << opened.error() << "\n";
    return exitFailed;
  }

  Capture engine(loop, files, cam, mediaFolder);
  std::string problem;
  camera->onFailure = [&](const std::string& reason) {
    problem = reason;
    loop.quit();
  };
  CaptureListener listener;
  listener.frameStored = [&](const CaptureProgress& progress) {
    console.out << "frame " << progress.frames << "  "
                << Capture::formatElapsed(static_cast<long long>(progress.elapsedMs / 1000)) << "  "
                << progress.file.string() << "  " << progress.storageText << std::endl;
  };
  listener.cameraAway = [&](bool away, int skippedFrames) {
    console.out << (away ? Capture::cameraLostText(skippedFrames)
                         : "Camera back, " + std::to_string(skippedFrames) + " skipped")
                << std::endl;
  };
  listener.stopped = [&](const std::string& why) {
    problem = why;
    loop.quit();
  };
  engine.listen(std::move(listener));
  const std::filesystem::path resumeFolder =
      arguments.resume.find('/') == std::string::npos
          ? mediaFolder / VideoList::kTempFolder / arguments.resume
          : std::filesystem::path(arguments.resume);

  interrupted = 0;
  bool begun = false;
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
    } else if (!begun) {
      if (camera->pictureWidth() > 0) {
        begun = true;
        if (arguments.resume.empty()) {
          engine.startCaptureHandler(settings);
        } else if (const Status resumed = engine.resumeCaptureHandler(resumeFolder); !resumed) {
          problem = resumed.error();
          loop.quit();
        }
      } else if (loop.now() > kFirstPictureMs) {
        problem = "The camera gave no picture within 5 s";
        loop.quit();
      }
    }
  });
  loop.run();
  std::signal(SIGINT, previous);

  if (!problem.empty()) console.err << "kadrel-cli capture: " << problem << "\n";
  if (!engine.captureArray.files.empty()) console.out << engine.tempDir.string() << "\n";
  return problem.empty() ? exitOk : exitFailed;
}

}  // namespace

Command captureCommand() {
  return {"capture", usageLine, capture};
}

}  // namespace kadrel::cli

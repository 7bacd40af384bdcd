#include <charconv>
#include <csignal>
#include <memory>
#include <optional>

#include "capture/Cam.h"
#include "capture/Capture.h"
#include "cli/Command.h"
#include "platform/Headless.h"
#include "platform/RealtimeLoop.h"
#include "platform/ffmpeg/CameraFactory.h"
#include "settings/Settings.h"

namespace kadrel::cli {

namespace {

// How long the camera may take to deliver its first picture.
constexpr double kFirstPictureMs = 5000;
// The largest count the settings hold (five digits); it also keeps minutes in seconds in range.
constexpr long long kLargestCount = 99999;

volatile std::sig_atomic_t interrupted = 0;

void onInterrupt(int) {
  interrupted = 1;
}

struct CaptureArguments {
  std::string camera = "auto";
  std::string every;
  std::string timeScale;
  std::string limitMode = "user";
  std::string limitValue;
  std::string resolution = "720x480";
  std::vector<std::string> pathOptions;
  // The unfinished capture folder to continue, empty for a new capture.
  std::string resume;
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

const std::string kLargestCountText = std::to_string(kLargestCount);

CLI::Validator durationCheck() {
  return valueCheck("1 to " + kLargestCountText + " seconds or minutes such as 5s or 2m",
                    [](const std::string& text) { return duration(text).has_value(); });
}

void declare(CLI::App& options, CaptureArguments& arguments) {
  options
      .add_option("--camera", arguments.camera,
                  "auto (the first camera found), test (a moving test picture) or a video "
                  "device such as /dev/video0")
      ->type_name("SOURCE")
      ->capture_default_str();
  options
      .add_option_function<std::string>(
          "--every",
          [&arguments](const std::string& text) {
            const auto every = duration(text);
            arguments.every = std::to_string(every->first);
            arguments.timeScale = every->second == 's' ? "seconds" : "minutes";
          },
          "Time from the start of one frame to the start of the next, 1 to " + kLargestCountText +
              " seconds or minutes such as 5s or 2m")
      ->required()
      ->check(durationCheck())
      ->type_name("TIME");
  CLI::Option* frames =
      options
          .add_option_function<std::string>(
              "--frames",
              [&arguments](const std::string& text) {
                arguments.limitMode = "frame";
                arguments.limitValue = std::to_string(*wholeNumber(text));
              },
              "Stop after this many frames, 1 to " + kLargestCountText +
                  " (default: run until Ctrl+C)")
          ->check(valueCheck("a count from 1 to " + kLargestCountText,
                             [](const std::string& text) { return wholeNumber(text).has_value(); }))
          ->type_name("N");
  options
      .add_option_function<std::string>(
          "--for",
          [&arguments](const std::string& text) {
            const auto length = duration(text);
            arguments.limitMode = "time";
            arguments.limitValue = std::to_string(length->first * (length->second == 'm' ? 60 : 1));
          },
          "Stop after this long, 1 to " + kLargestCountText +
              " seconds or minutes such as 90s or 2m")
      ->check(durationCheck())
      ->excludes(frames)
      ->type_name("TIME");
  options.add_option("--resolution", arguments.resolution, "Frame size in pixels")
      ->check(valueCheck("WIDTHxHEIGHT such as 720x480",
                         [](const std::string& text) { return parseResolution(text).has_value(); }))
      ->type_name("WIDTHxHEIGHT")
      ->capture_default_str();
  options
      .add_option_function<std::string>(
          "--storage-root",
          [&arguments](const std::string& folder) {
            arguments.pathOptions = {"--storage-root", folder};
          },
          "Folder that holds the media folder \"Kadrel\" (default the documents folder; env "
          "KADREL_STORAGE_ROOT)")
      ->check(valueCheck("a folder", [](const std::string& text) { return !text.empty(); }))
      ->type_name("DIR");
  options
      .add_option("--resume", arguments.resume,
                  "Continue the unfinished capture in this folder of the media folder's tmp "
                  "folder: numbering goes on after its last whole frame")
      ->type_name("tempCaptured_N");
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

int capture(const CaptureArguments& arguments, Console& console) {
  RealtimeLoop loop;
  const std::unique_ptr<Camera> camera = makeCamera(arguments.camera, loop);
  if (!camera) {
    console.err << "kadrel-cli capture: --camera takes auto, test or /dev/videoN, not '"
                << arguments.camera << "'.\n";
    return exitUsage;
  }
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
  if (const Status opened = cam.initCamera(); !opened) {
    console.err << "kadrel-cli capture: " << opened.error() << "\n";
    return exitFailed;
  }

  Capture engine(context, cam);
  std::string problem;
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

Command captureCommand(CLI::App& tool) {
  CLI::App* options = tool.add_subcommand(
      "capture",
      "Captures camera frames into a new folder tempCaptured_N in the media folder's tmp folder "
      "until the limit is reached or Ctrl+C; prints each stored frame, then the folder.");
  auto arguments = std::make_shared<CaptureArguments>();
  declare(*options, *arguments);
  return {options, [arguments](Console& console) { return capture(*arguments, console); }};
}

}  // namespace kadrel::cli

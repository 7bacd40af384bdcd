/*
 * Predicts what a capture will need without running it. The options are parsed into one set of
 * arguments; the size of a frame is then either estimated from its pixels or measured by taking
 * one picture and coding it. That size, the number of frames and the free space of the media
 * folder go into a CapturePlan, which words the report and the warning. The measurement runs an
 * event loop of its own and blocks until it ends.
 */
#include <memory>

#include "capture/Cam.h"
#include "capture/Capture.h"
#include "capture/CapturePlan.h"
#include "capture/CaptureWriter.h"
#include "cli/Command.h"
#include "cli/CommonOptions.h"
#include "cli/DurationOption.h"
#include "cli/FirstPicture.h"
#include "cli/ScheduleOptions.h"
#include "platform/CameraFactory.h"
#include "platform/Paths.h"
#include "platform/RealtimeLoop.h"
#include "platform/Translation.h"
#include "settings/Settings.h"

namespace kadrel::cli {

namespace {

// A camera picture coded as PNG takes about this much per pixel: camera noise leaves little for
// the compression to find.
constexpr double kTypicalBytesPerPixel = 2;
// The longest interval a capture takes (99999 minutes) and the longest plan (ten years).
constexpr long long kLongestIntervalSeconds = 99999LL * 60;
// Each year counts as 366 days, so ten calendar years fit whatever leap years they hold.
constexpr long long kLongestPlanSeconds = 10LL * 366 * 24 * 3600;

// The camera is kept twice: camera decides what is opened, cameraText is only for the report. The
// resolution stays text, because the settings record takes it in that form; plan() parses it for
// the estimate.
struct PlanArguments {
  std::string cameraText = "auto";
  CameraName camera;
  long long everySeconds = 0;
  long long forSeconds = 0;
  double fps = CapturePlan::kDefaultFramesPerSecond;
  std::string resolution = "720x480";
  std::vector<std::string> pathOptions;
  ScheduleRules schedule;
  // When the capture starts (ms since 1970 UTC); nothing: now.
  std::optional<std::int64_t> fromMs;
};

// The option callbacks keep references to arguments, so it must stay alive until the command line
// has been parsed.
void declare(CLI::App& options, PlanArguments& arguments) {
  addDuration(
      options, "--every", 1, kLongestIntervalSeconds,
      [&arguments](long long seconds) { arguments.everySeconds = seconds; },
      "Time from the start of one frame to the start of the next, " +
          std::string(kDurationExamples))
      ->required();
  addDuration(
      options, "--for", 1, kLongestPlanSeconds,
      [&arguments](long long seconds) { arguments.forSeconds = seconds; },
      "How long the capture lasts, " + std::string(kDurationExamples))
      ->required();
  declareWindow(options, arguments.schedule);
  options
      .add_option_function<std::string>(
          "--from",
          [&arguments](const std::string& text) {
            // A text that cannot be read as a local moment leaves fromMs empty, which would
            // otherwise pass for "now"; hence the refusal.
            arguments.fromMs = localMoment(text);
            if (!arguments.fromMs) {
              refuseUse("--from needs a local date and time such as \"2026-12-31 18:00\", not '" +
                        text + "'");
            }
          },
          "When the capture starts, for a --between window (default now)")
      ->type_name("\"YYYY-MM-DD HH:MM\"");
  addFrameRate(options, arguments.fps, "Frames per second of the video the frames make");
  addResolution(options, arguments.resolution);
  addCamera(
      options,
      [&arguments](const CameraName& camera, const std::string& text) {
        arguments.camera = camera;
        arguments.cameraText = text;
      },
      "The camera to take one frame from, to see how large its frames come out (the sources of "
      "capture), or none for a typical size");
  addFolder(options, "--storage-root", arguments.pathOptions,
            "Folder that holds the media folder \"Kadrel\", whose free space counts (default the "
            "documents folder; env KADREL_STORAGE_ROOT)");
}

// The size of one frame from the camera, coded as a capture codes it.
Result<std::uint64_t> measuredFrameBytes(const PlanArguments& arguments) {
  // The loop started below is ended by whichever comes first: the coded size, a failure of the
  // camera, or the time limit for the first picture.
  RealtimeLoop loop;
  const std::unique_ptr<Camera> camera = makeCamera(arguments.camera, loop);
  if (!camera->isSupported()) {
    return Result<std::uint64_t>::failure("no camera found (try --camera test or --camera none)");
  }
  // The record starts from the default settings and only the resolution is replaced, so saved
  // settings of the user have no part in the measurement.
  auto settings = std::make_shared<XmlRecord>(*XmlRecord::parse(Settings::defaultText()));
  settings->setValue("resolution", arguments.resolution);
  Cam cam(*camera, settings);
  if (const Status opened = cam.initCamera(); !opened) return opened;
  Files files;
  CaptureWriter writer(loop, files);
  // Holds the "no first picture" failure from the start, so the time limit only has to quit the
  // loop.
  Result<std::uint64_t> measured = Result<std::uint64_t>::failure(kNoFirstPicture);
  camera->onFailure = [&](const std::string& reason) {
    measured = Result<std::uint64_t>::failure(reason);
    loop.quit();
  };
  // The loop goes on calling the frame handler while the writer codes the picture. The flag keeps
  // a second picture from being measured, and also keeps the time limit from ending the loop once
  // a picture has been taken.
  bool grabbed = false;
  loop.onFrame([&] {
    if (grabbed) return;
    // A width of 0 counts as no picture yet, and the handler waits for the next round.
    if (camera->pictureWidth() > 0) {
      grabbed = true;
      std::shared_ptr<Bitmap> frame = cam.renderBitData();
      cam.camBitData.reset();
      writer.measureFrame(std::move(frame), Capture::kFrameCompressionLevel,
                          [&](WriteOutcome outcome) {
                            // A write that failed passes its status on as the error, so the caller
                            // learns why no size came out.
                            measured = outcome.status ? Result<std::uint64_t>(outcome.frameBytes)
                                                      : Result<std::uint64_t>(outcome.status);
                            loop.quit();
                          });
    } else if (loop.now() > kFirstPictureMs) {
      loop.quit();
    }
  });
  loop.run();
  return measured;
}

// The frames of each day under the daily window, printed one line a day; their sum.
long long framesDayByDay(const PlanArguments& arguments, long long intervalMs, Console& console) {
  // The clock is read once, so start and end share the same moment; --for 2h ends the span 7200000
  // ms after it.
  const std::int64_t startMs = arguments.fromMs.value_or(WallClock().nowMs());
  const CaptureSchedule schedule(arguments.schedule, intervalMs);
  long long total = 0;
  for (const CapturePlan::DayFrames& day : CapturePlan::framesByDay(
           schedule, startMs, startMs + arguments.forSeconds * 1000, intervalMs)) {
    console.out << dateText(day.date) << "  " << windowOnText(arguments.schedule, day.date) << "  "
                << day.frames << " " << trPlural("frame", "frames", day.frames) << "\n";
    total += day.frames;
  }
  return total;
}

// Prints the size of a frame first, then the days if there is a window, then the plan. A failed
// measurement ends the command before any plan is printed.
int plan(const PlanArguments& arguments, Console& console) {
  const auto [width, height] = *parseResolution(arguments.resolution);
  CapturePlan plan;
  plan.intervalMs = arguments.everySeconds * 1000;
  plan.framesPerSecond = arguments.fps;
  if (arguments.camera.kind == CameraName::Kind::None) {
    // At the default 720x480 this is 720 * 480 * 2 = 691200 bytes.
    plan.frameBytes = static_cast<std::uint64_t>(width * height * kTypicalBytesPerPixel);
    console.out << "a typical frame of " << arguments.resolution << ": "
                << CapturePlan::bytesText(plan.frameBytes)
                << " as PNG (2 bytes a pixel; --camera none)\n";
  } else {
    const Result<std::uint64_t> measured = measuredFrameBytes(arguments);
    if (!measured) {
      console.err << "kadrel-cli plan: " << measured.error() << "\n";
      return exitFailed;
    }
    plan.frameBytes = *measured;
    console.out << "one frame of " << arguments.resolution << " from " << arguments.cameraText
                << ": " << CapturePlan::bytesText(plan.frameBytes) << " (" << plan.frameBytes
                << " bytes) as PNG\n";
  }
  // With a daily window the frames are counted day by day, which also prints those lines ahead of
  // the plan. Without one, only the length and the interval matter, and --from has no effect.
  plan.frames = scheduled(arguments.schedule)
                    ? framesDayByDay(arguments, plan.intervalMs, console)
                    : CapturePlan::framesIn(arguments.forSeconds * 1000, plan.intervalMs);
  Files files;
  plan.storage = Paths::resolve(arguments.pathOptions).mediaFolder();
  plan.freeBytes = files.freeSpace(plan.storage);
  for (const std::string& line : plan.lines()) console.out << line << "\n";
  // The warning goes to the error stream and the exit code stays exitOk: a plan that does not fit
  // is still a plan worked out.
  if (const auto warning = plan.warning()) console.err << "kadrel-cli plan: " << *warning << "\n";
  return exitOk;
}

}  // namespace

Command planCommand(CLI::App& tool) {
  CLI::App* options = tool.add_subcommand(
      "plan",
      "Works out a capture before it runs: the frames, the length of their video, the storage "
      "they take (from one frame of the camera, coded as a capture codes it) and the free space "
      "of the storage root; warns when they will not fit.");
  // Shared with the returned function, while the options hold plain references to it. The returned
  // Command must therefore be kept until the command line has been parsed.
  auto arguments = std::make_shared<PlanArguments>();
  declare(*options, *arguments);
  return {options, [arguments](Console& console) { return plan(*arguments, console); }};
}

}  // namespace kadrel::cli

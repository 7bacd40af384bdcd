#include <algorithm>
#include <charconv>
#include <csignal>
#include <map>
#include <memory>
#include <optional>

#include "capture/Cam.h"
#include "capture/Capture.h"
#include "capture/CapturePlan.h"
#include "cli/CaptureMirror.h"
#include "cli/Command.h"
#include "cli/CommonOptions.h"
#include "cli/DurationOption.h"
#include "cli/FirstPicture.h"
#include "cli/ScheduleOptions.h"
#include "format/LocalTime.h"
#include "media/VideoList.h"
#include "platform/CameraFactory.h"
#include "platform/RealtimeLoop.h"
#include "platform/SleepLock.h"
#include "platform/Translation.h"
#include "settings/Settings.h"
#include "status/CaptureStatus.h"

namespace kadrel::cli {

namespace {

// The largest count the settings hold (five digits); it also keeps minutes in seconds in range.
constexpr long long kLargestCount = 99999;

// The signal that asks the capture to end, or 0. Ctrl+C (INT) ends it for good; TERM (a
// service stop, a shutdown) and HUP (a closed terminal) end it cleanly but unfinished, so that
// --continue-unfinished goes on with it.
volatile std::sig_atomic_t endSignal = 0;

void onEndSignal(int number) {
  endSignal = number;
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
  // Where the status page listens, when it is served.
  std::optional<StatusServer::Address> serve;
  // The object store that receives a copy of each frame, when there is one.
  std::optional<ObjectStoreAddress> mirror;
  // Continue the latest unfinished capture when there is one: what a service restarted after a
  // power cut does.
  bool continueUnfinished = false;
  WallClock clock;
  ScheduleRules schedule;
};

const std::string kLargestCountText = std::to_string(kLargestCount);

// The limit of the capture: "frame" with a count or "time" with seconds, given once.
void setLimit(CaptureArguments& arguments, const std::string& mode, long long value) {
  if (arguments.limitMode != "user") refuseUse(tr("Give either --frames or --for, not both"));
  arguments.limitMode = mode;
  arguments.limitValue = std::to_string(value);
}

// The settings a new capture takes; a resumed one goes on with its own.
std::vector<CLI::Option*> declareSettings(CLI::App& options, CaptureArguments& arguments) {
  // The settings hold up to 99999 seconds, or minutes for whole minutes.
  CLI::Option* every = addDuration(
      options, "--every", 1, kLargestCount * 60,
      [&arguments](long long seconds) {
        const bool minutes = seconds % 60 == 0;
        if (!minutes && seconds > kLargestCount) {
          refuseUse(fillIn(tr("--every above {1}s needs whole minutes"), {kLargestCountText}));
        }
        arguments.every = std::to_string(minutes ? seconds / 60 : seconds);
        arguments.timeScale = minutes ? "minutes" : "seconds";
      },
      fillIn(tr("Time from the start of one frame to the start of the next, {1} (needed for a new "
                "capture)"),
             {tr(kDurationExamples)}));
  CLI::Option* frames =
      addRead(
          options, "--frames", fillIn(tr("a count from 1 to {1}"), {kLargestCountText}),
          [&arguments](const std::string& text) {
            long long frames = 0;
            if (!readNumber(text, 1LL, kLargestCount, frames)) return false;
            setLimit(arguments, "frame", frames);
            return true;
          },
          fillIn(tr("Stop after this many frames, 1 to {1}; not with --for "
                    "(default: run until Ctrl+C)"),
                 {kLargestCountText}))
          ->type_name("N");
  CLI::Option* length = addDuration(
      options, "--for", 1, kLargestCount,
      [&arguments](long long seconds) { setLimit(arguments, "time", seconds); },
      fillIn(tr("Stop after this long, {1}, at most {2} seconds"),
             {tr(kDurationExamples), kLargestCountText}));
  CLI::Option* resolution = addResolution(options, arguments.resolution);
  return {every, frames, length, resolution};
}

void declare(CLI::App& options, CaptureArguments& arguments) {
  addCamera(options, [&arguments](const CameraName& camera, const std::string&) {
    arguments.camera = camera;
  });
  const std::vector<CLI::Option*> settings = declareSettings(options, arguments);
  declareSchedule(options, arguments.schedule, arguments.clock);
  addFolder(options, kStorageRootOption, arguments.pathOptions);
  options
      .add_option_function<std::string>(
          "--resume",
          [&arguments](const std::string& folder) {
            if (folder.empty())
              refuseUse(tr("--resume needs a capture folder such as tempCaptured_1"));
            arguments.resume = folder;
          },
          tr("Continue the capture in this folder (a name in the media folder's tmp folder, or a "
             "path) with its own settings: numbering goes on after its last whole frame"))
      ->type_name("tempCaptured_N");
  addRead(
      options, "--serve", tr("ADDRESS:PORT such as 127.0.0.1:8080 or [::1]:8080"),
      [&arguments](const std::string& text) {
        arguments.serve = StatusServer::parseAddress(text);
        return arguments.serve.has_value();
      },
      tr("Serve a status page of the capture (the latest frame, the figures, status.json) at "
         "this address; port 0 takes a free one. Every request needs the token printed at the "
         "start"))
      ->type_name("ADDRESS:PORT")
      ->expected(0, 1)
      ->default_str("127.0.0.1:8080");
  options
      .add_option_function<std::string>(
          "--mirror",
          [&arguments](const std::string& text) {
            Result<ObjectStoreAddress> address = ObjectStoreAddress::parse(text);
            if (!address) refuseUse("--mirror: " + address.error());
            arguments.mirror = std::move(*address);
          },
          "Copy each frame and the capture's record, as soon as it is written, to this folder "
          "of an S3 object store, with the keys of AWS_ACCESS_KEY_ID and AWS_SECRET_ACCESS_KEY "
          "or of the [default] profile of AWS_SHARED_CREDENTIALS_FILE. A store that cannot be "
          "reached never holds the capture up: its frames wait on disk and go, oldest first, "
          "once it answers again")
      ->type_name("s3://BUCKET/PREFIX?endpoint=URL");
  options.add_flag("--continue-unfinished", arguments.continueUnfinished,
                   tr("Continue the latest unfinished capture of the media folder with its own "
                      "settings when there is one, else start a new one with the options given"));
  options.callback([&arguments, settings] {
    if (!arguments.resume.empty() && arguments.continueUnfinished) {
      refuseUse(tr("Give either --resume or --continue-unfinished, not both"));
    }
    const bool settingsGiven =
        std::any_of(settings.begin(), settings.end(),
                    [](const CLI::Option* option) { return option->count() > 0; });
    if (!arguments.resume.empty() && settingsGiven) {
      refuseUse(
          tr("--resume goes on with the capture's own settings: give only --camera and "
             "--storage-root with it"));
    }
    if (arguments.resume.empty() && arguments.every.empty()) refuseUse(tr("--every is needed"));
  });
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

// The estimate of a new capture, from the size of its first frame.
CapturePlan planOf(const CaptureArguments& arguments, const CaptureProgress& first,
                   const std::filesystem::path& mediaFolder, std::int64_t startedMs) {
  CapturePlan plan;
  plan.intervalMs = std::stoll(arguments.every) * (arguments.timeScale == "minutes" ? 60000 : 1000);
  if (arguments.limitMode == "frame") plan.frames = std::stoll(arguments.limitValue);
  if (arguments.limitMode == "time") {
    plan.frames = CapturePlan::framesIn(std::stoll(arguments.limitValue) * 1000, plan.intervalMs);
  }
  if (arguments.schedule.untilMs) {
    const long long untilFrames =
        CapturePlan::framesIn(*arguments.schedule.untilMs - startedMs, plan.intervalMs);
    plan.frames = std::min(plan.frames.value_or(untilFrames), untilFrames);
  }
  plan.atMost = arguments.schedule.window || arguments.schedule.daylight;
  plan.frameBytes = first.frameBytes;
  plan.freeBytes = first.freeBytes;
  plan.storage = mediaFolder;
  return plan;
}

int capture(const CaptureArguments& arguments, Console& console) {
  RealtimeLoop loop;
  const std::unique_ptr<Camera> camera = makeCamera(arguments.camera, loop);
  if (!camera->isSupported()) {
    console.err << "kadrel-cli capture: " << tr("no camera found (try --camera test).") << "\n";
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
  if (scheduled(arguments.schedule)) engine.setSchedule(arguments.schedule, arguments.clock);
  Services services{loop, files, *camera, paths, {}, mediaFolder, settings};
  std::unique_ptr<CaptureMirror> mirror;
  if (arguments.mirror) {
    Result<std::unique_ptr<CaptureMirror>> made =
        CaptureMirror::make(services, *arguments.mirror, engine, console);
    if (!made) {
      console.err << "kadrel-cli capture: " << made.error() << "\n";
      return exitFailed;
    }
    mirror = std::move(*made);
  }
  bool suspended = false;
  const std::int64_t startedMs = arguments.clock.nowMs();
  std::string problem;
  camera->onFailure = [&](const std::string& reason) {
    problem = reason;
    loop.quit();
  };
  CaptureListener listener;
  listener.frameStored = [&](const CaptureProgress& progress) {
    console.out << fillIn(tr("frame {1}"), {std::to_string(progress.frames)}) << "  "
                << Capture::formatElapsed(static_cast<long long>(progress.elapsedMs / 1000)) << "  "
                << progress.file.string() << "  " << progress.storageText << std::endl;
    if (progress.frames != 1 || !arguments.resume.empty()) return;
    const CapturePlan plan = planOf(arguments, progress, mediaFolder, startedMs);
    for (const std::string& line : plan.lines()) console.out << line << "\n";
    if (const auto warning = plan.warning()) {
      console.err << "kadrel-cli capture: " << *warning << std::endl;
    }
    console.out << std::flush;
  };
  listener.slotsSkipped = [&](long long slots) {
    console.out << Capture::slotsSkippedText(slots) << std::endl;
  };
  listener.windowClosed = [&](std::int64_t opensMs) {
    // A continued capture may bring its own window from the sun.
    const ScheduleRules rules = engine.scheduleRules().value_or(arguments.schedule);
    console.out << fillIn(tr("Outside {1}: waiting until {2}"),
                          {windowText(rules), LocalTime::at(opensMs).text()})
                << std::endl;
  };
  listener.polarDays = [&](DaylightWindow::DayKind kind) {
    console.out << tr(Capture::polarDaysText(kind)) << std::endl;
  };
  listener.cameraAway = [&](bool away, int skippedFrames) {
    console.out << (away ? Capture::cameraLostText(skippedFrames)
                         : fillIn(tr("Camera back, {1} skipped"), {std::to_string(skippedFrames)}))
                << std::endl;
  };
  listener.stopped = [&](const std::string& why) {
    problem = why;
    // A capture suspended by a service stop goes on mirroring when it is continued.
    if (!mirror || suspended) return loop.quit();
    mirror->whenMirrored(!engine.captureArray.files.empty(), [&loop] { loop.quit(); });
  };
  std::unique_ptr<StatusServer> statusServer;
  std::optional<CaptureStatus> status;
  if (arguments.serve) {
    statusServer = std::make_unique<StatusServer>();
    if (const Result<int> port = statusServer->start(*arguments.serve); !port) {
      console.err << "kadrel-cli capture: " << port.error() << "\n";
      return exitFailed;
    }
    status.emplace(loop, files, engine, *statusServer);
    if (mirror) mirror->showOn(*status);
    console.out << fillIn(tr("Status page: {1}"), {statusServer->pageUrl()}) << std::endl;
    if (!StatusServer::isLoopback(arguments.serve->host)) {
      console.err << "kadrel-cli capture: "
                  << tr("the status page is open beyond this machine over plain HTTP; anyone who "
                        "sees its address with the token can watch the capture.")
                  << "\n";
    }
  }
  // After the status page's: a frame's line is printed once the page shows the frame.
  engine.listen(std::move(listener));
  std::filesystem::path resumeFolder;
  if (!arguments.resume.empty()) {
    resumeFolder = arguments.resume.find('/') == std::string::npos
                       ? mediaFolder / VideoList::kTempFolder / arguments.resume
                       : std::filesystem::path(arguments.resume);
  } else if (arguments.continueUnfinished) {
    resumeFolder = engine.unfinishedCapture().value_or(std::filesystem::path());
  }

  endSignal = 0;
  bool begun = false;
  constexpr int kEndSignals[] = {SIGINT, SIGTERM, SIGHUP};
  std::map<int, void (*)(int)> previous;
  for (const int number : kEndSignals) previous[number] = std::signal(number, onEndSignal);
  // The first frame is taken as soon as the camera shows a picture; an end signal ends the
  // capture and keeps every frame.
  loop.onFrame([&] {
    if (const int number = endSignal) {
      endSignal = 0;
      if (engine.running()) {
        if (number == SIGINT) {
          engine.stopCaptureHandler();
        } else {
          suspended = true;
          engine.suspendCaptureHandler();
        }
      } else {
        loop.quit();
      }
    } else if (!begun) {
      if (camera->pictureWidth() > 0) {
        begun = true;
        if (resumeFolder.empty()) {
          engine.startCaptureHandler(settings);
        } else if (const Status resumed = engine.resumeCaptureHandler(resumeFolder); !resumed) {
          problem = resumed.error();
          loop.quit();
        }
      } else if (loop.now() > kFirstPictureMs) {
        problem = tr(kNoFirstPicture);
        loop.quit();
      }
    }
  });
  const Result<SleepLock> awake = SleepLock::take("kadrel-cli", tr("Capturing a time-lapse"));
  if (!awake) {
    console.err << "kadrel-cli capture: "
                << fillIn(tr("the machine may go to sleep during the capture ({1})."),
                          {awake.error()})
                << "\n";
  }
  loop.run();
  for (const auto& [number, handler] : previous) std::signal(number, handler);

  if (!problem.empty()) console.err << "kadrel-cli capture: " << problem << "\n";
  if (mirror && mirror->waiting() > 0) {
    console.err << "kadrel-cli capture: frames not mirrored yet: " << mirror->waiting()
                << " (they stay on disk; a capture continued with --mirror copies them)\n";
  }
  if (!engine.captureArray.files.empty()) console.out << engine.tempDir.string() << "\n";
  return problem.empty() ? exitOk : exitFailed;
}

}  // namespace

Command captureCommand(CLI::App& tool) {
  CLI::App* options = tool.add_subcommand(
      "capture",
      tr("Captures camera frames into a new folder tempCaptured_N in the media folder's tmp "
         "folder, or on into an unfinished one (--resume), until the limit is reached or Ctrl+C; "
         "prints each stored frame, then the folder."));
  auto arguments = std::make_shared<CaptureArguments>();
  declare(*options, *arguments);
  return {options, [arguments](Console& console) { return capture(*arguments, console); }};
}

}  // namespace kadrel::cli

// CPU time of a camera read through FFmpeg feeding the capture screen on a realtime loop: the
// plugin camera decodes on its worker, the screen's live picture asks for the latest picture on
// every display frame (each picture is scaled once), and, when asked, a disk capture stores a
// frame per interval.
//
//   camera_bench CAMERA SECONDS [EVERY_SECONDS]
//     Prints the CPU seconds per second of running, the pictures the camera delivered per
//     second, the loop's wake-ups (posts run, delays and display frames due) per picture and the
//     frames captured.

#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "capture/Cam.h"
#include "capture/Capture.h"
#include "capture/CaptureView.h"
#include "platform/CameraName.h"
#include "platform/HeapTuning.h"
#include "platform/PluginCamera.h"
#include "platform/RealtimeLoop.h"
#include "platform/WorkerPool.h"
#include "settings/Settings.h"
#include "support/FakeDevice.h"
#include "support/FakeLinks.h"

namespace {

using namespace kadrel;

// Where the capture screen hands the frames when the capture stops.
class PreviewStandIn : public Screen {
 public:
  explicit PreviewStandIn(const ScreenData& data) : Screen("PreviewView", data) {}
};

double cpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

int run(const CameraName& name, double seconds, int everySeconds) {
  const auto work = std::filesystem::temp_directory_path() / "kadrel-camera-bench";
  std::error_code ignored;
  // What an earlier run left; this run's frames stay for a look until the next.
  std::filesystem::remove_all(work, ignored);
  RealtimeLoop loop;
  Files files;
  Stage stage(loop, 480, 800);
  Navigator nav(stage);
  FakeDevice device;
  FakeLinks links;
  PluginCamera camera(loop, name);
  AppContext context{{loop, files, camera, Paths{work / "private", work / "storage"}, Config(),
                      work / "storage" / "Kadrel", nullptr},
                     stage,
                     nav,
                     device,
                     links};
  WorkerPool workers(1);
  context.workers = &workers;
  Settings settings(context);
  Cam cam(context);
  Capture capture(context, cam);
  std::string problem;
  camera.onFailure = [&](const std::string& reason) {
    problem = reason;
    loop.quit();
  };
  if (const Status opened = cam.initCamera(); !opened) {
    std::fprintf(stderr, "camera_bench: %s\n", opened.error().c_str());
    return 1;
  }
  nav.registerScreen("CaptureView", [&](const ScreenData& data) {
    return std::make_unique<CaptureView>(context, cam, capture, data);
  });
  nav.registerScreen("PreviewView",
                     [](const ScreenData& data) { return std::make_unique<PreviewStandIn>(data); });
  nav.push("CaptureView");

  int pictures = 0;
  double lastPicture = -1;
  double startCpu = 0;
  double startMs = 0;
  std::uint64_t startWakeUps = 0;
  bool begun = false;
  loop.onFrame([&] {
    if (camera.pictureTimeMs() != lastPicture && camera.pictureWidth() > 0) {
      lastPicture = camera.pictureTimeMs();
      ++pictures;
    }
    // The count starts with the first picture: loading the plugin is not part of the feed.
    if (!begun && camera.pictureWidth() > 0) {
      begun = true;
      startCpu = cpuSeconds();
      startMs = loop.now();
      startWakeUps = loop.wakeUps();
      pictures = 0;
      if (everySeconds > 0) {
        auto record = std::make_shared<XmlRecord>(*context.settings);
        record->setValue("resolution", "1080x720");
        record->setValue("captureMethod", "disk");
        record->setValue("captureEvery", std::to_string(everySeconds));
        record->setValue("timeScale", "seconds");
        capture.startCaptureHandler(record);
      }
      loop.delay(seconds * 1000, [&] { loop.quit(); });
    }
  });
  loop.run();
  capture.stopCaptureHandler();
  if (!problem.empty()) {
    std::fprintf(stderr, "camera_bench: %s\n", problem.c_str());
    return 1;
  }
  const double cpu = cpuSeconds() - startCpu;
  const double elapsed = (loop.now() - startMs) / 1000;
  const double wakeUps = static_cast<double>(loop.wakeUps() - startWakeUps);
  std::printf(
      "ran %.1f s, CPU %.3f s, %.4f CPU s per second, %.1f pictures per second, %.2f wake-ups per "
      "picture, %d frames\n",
      elapsed, cpu, cpu / elapsed, pictures / elapsed, pictures > 0 ? wakeUps / pictures : 0.0,
      capture.captureFrames);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "Usage: camera_bench CAMERA SECONDS [EVERY_SECONDS]\n");
    return 2;
  }
  // The allocator as the application sets it: a live picture is a buffer of its own mapping.
  keepLargeBuffersOutOfThreadHeaps();
  const Result<CameraName> name = CameraName::parse(argv[1]);
  if (!name) {
    std::fprintf(stderr, "camera_bench: %s\n", name.error().c_str());
    return 2;
  }
  return run(*name, std::atof(argv[2]), argc > 3 ? std::atoi(argv[3]) : 0);
}

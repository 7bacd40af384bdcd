// Disk-mode capture steps through the real engine on the virtual loop, with the test pattern as
// the camera.
//
//   capture_bench steps WIDTH HEIGHT STEPS WORK_DIR
//     Runs STEPS steps at WIDTHxHEIGHT, prints the median wall time of a step in ms and the
//     bytes of PNG written, and leaves the same pictures as raw BGRA in WORK_DIR/frames.bgra
//     for FFmpeg to encode.
//   capture_bench parts WIDTH HEIGHT WORK_DIR
//     The median time of each part of a step: grab, PNG encoding, file write.
//   capture_bench memory FRAMES WORK_DIR
//     Captures FRAMES frames at 720x480 and prints the peak resident memory as it goes.

#include <malloc.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "Timing.h"
#include "capture/Cam.h"
#include "capture/Capture.h"
#include "format/Png.h"
#include "platform/TestPatternCamera.h"
#include "settings/Settings.h"
#include "support/VirtualLoop.h"

namespace kadrel {
namespace {

constexpr double kIntervalMs = 5000;

// The engine with everything it reaches, storage under a work folder.
struct Bench {
  explicit Bench(const std::filesystem::path& work)
      : camera(loop),
        context{loop,     files,
                camera,   Paths{work / "private", work / "storage"},
                Config(), work / "storage" / "Kadrel",
                nullptr},
        settings(context),
        cam(context),
        capture(context, cam) {
    // The test pattern camera always opens.
    cam.initCamera().ignoreFailure();
  }

  void start(int width, int height) {
    auto record = std::make_shared<XmlRecord>(*context.settings);
    record->setValue("resolution", std::to_string(width) + "x" + std::to_string(height));
    record->setValue("captureMethod", "disk");
    capture.startCaptureHandler(record);
  }

  VirtualLoop loop;
  TestPatternCamera camera;
  Files files;
  Services context;
  Settings settings;
  Cam cam;
  Capture capture;
};

// Where the time of a step goes: the grab, the PNG encoding and the file write.
int parts(int width, int height, const std::filesystem::path& work) {
  Bench bench(work);
  BitmapPtr picture;
  const double grab = bench::medianMs(20, [&] { picture = bench.camera.grab(width, height); });
  std::string bytes;
  const double encode =
      bench::medianMs(20, [&] { bytes = png::encode(*picture, Capture::kFrameCompressionLevel); });
  const double write = bench::medianMs(20, [&] {
    if (const Status written = bench.files.write(work / "frame.png", bytes); !written) {
      std::fprintf(stderr, "%s\n", written.error().c_str());
    }
  });
  std::printf("%dx%d grab %.2f ms  encode %.2f ms  write %.2f ms  %zu bytes\n", width, height, grab,
              encode, write, bytes.size());
  return 0;
}

double peakResidentMb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss / 1024.0;
}

int steps(int width, int height, int count, const std::filesystem::path& work) {
  Bench bench(work);
  std::vector<double> ms;
  using Clock = std::chrono::steady_clock;
  // The first step runs inside the start; every later one when the interval ends.
  auto begin = Clock::now();
  bench.start(width, height);
  ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - begin).count());
  while (static_cast<int>(ms.size()) < count) {
    begin = Clock::now();
    bench.loop.advance(kIntervalMs);
    ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - begin).count());
  }
  bench.capture.stopCaptureHandler();

  std::ofstream raw(work / "frames.bgra", std::ios::binary);
  std::uintmax_t bytes = 0;
  for (const auto& file : bench.capture.captureArray.files) {
    const auto png = bench.files.read(file);
    const Result<Bitmap> picture = png ? png::decode(*png) : Status::failure("cannot read");
    if (!picture) {
      std::fprintf(stderr, "cannot read back %s: %s\n", file.c_str(), picture.error().c_str());
      return 1;
    }
    bytes += png->size();
    raw.write(reinterpret_cast<const char*>(picture->pixels().data()),
              static_cast<std::streamsize>(picture->pixels().size() * 4));
  }
  std::sort(ms.begin(), ms.end());
  std::printf("%d %f %ju\n", count, ms[ms.size() / 2], bytes);
  return 0;
}

int memory(int frames, const std::filesystem::path& work) {
  Bench bench(work);
  bench.start(720, 480);
  for (int frame = 1; frame < frames; ++frame) {
    bench.loop.advance(kIntervalMs);
    if ((frame + 1) % 250 == 0 || frame + 1 == frames) {
      const auto heap = mallinfo2();
      std::printf("frames %5d  peak resident %.1f MB  heap in use %.2f MB\n",
                  bench.capture.captureFrames, peakResidentMb(),
                  (heap.uordblks + heap.hblkhd) / 1048576.0);
      std::fflush(stdout);
    }
  }
  bench.capture.stopCaptureHandler();
  return bench.capture.captureFrames == frames ? 0 : 1;
}

}  // namespace
}  // namespace kadrel

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 5 && args[0] == "steps") {
    return kadrel::steps(std::stoi(args[1]), std::stoi(args[2]), std::stoi(args[3]), args[4]);
  }
  if (args.size() == 4 && args[0] == "parts") {
    return kadrel::parts(std::stoi(args[1]), std::stoi(args[2]), args[3]);
  }
  if (args.size() == 3 && args[0] == "memory") return kadrel::memory(std::stoi(args[1]), args[2]);
  std::fprintf(stderr,
               "usage: capture_bench steps WIDTH HEIGHT STEPS WORK_DIR\n"
               "       capture_bench parts WIDTH HEIGHT WORK_DIR\n"
               "       capture_bench memory FRAMES WORK_DIR\n");
  return 2;
}

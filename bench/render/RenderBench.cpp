// Renders PNG frame files to an FLV video through the render engine's real path (asynchronous
// PNG decodes, the shared writer, thumbnail and descriptor), on a realtime loop, and prints the
// frame rate reached and the peak memory of the process. The clock runs from the start of the
// render to its report that the video is finished.
//
//   render_bench make FRAMES_DIR COUNT WIDTH HEIGHT   writes capturedFrame1.png ... COUNT
//   render_bench run FRAMES_DIR COUNT MEDIA_DIR [LEVEL]  renders them to MEDIA_DIR/bench.flv
//                                                      (LEVEL: the writer's zlib level)

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "capture/Cam.h"
#include "capture/Capture.h"
#include "format/Png.h"
#include "platform/RealtimeLoop.h"
#include "platform/TestPatternCamera.h"
#include "platform/WorkerPool.h"
#include "preview/Render.h"

namespace {

using namespace kadrel;

std::filesystem::path frameFile(const std::filesystem::path& folder, int k) {
  return folder / ("capturedFrame" + std::to_string(k) + ".png");
}

int makeFrames(const std::filesystem::path& folder, int count, int width, int height) {
  RealtimeLoop loop;
  TestPatternCamera camera(loop);
  if (Status opened = camera.open(width, height, 30); !opened) {
    std::fprintf(stderr, "render_bench: %s\n", opened.error().c_str());
    return 1;
  }
  Files files;
  for (int k = 1; k <= count; ++k) {
    const BitmapPtr grabbed = camera.grab(width, height);
    if (!grabbed) return 1;
    auto frame = std::make_shared<Bitmap>(*grabbed);
    // Stir the picture so that every frame differs, as in a time-lapse.
    for (int y = 0; y < height; y += 7) frame->setPixel((k * 13 + y) % width, y, 0xFF000000u | k);
    if (Status written = files.write(frameFile(folder, k), png::encode(*frame)); !written) {
      std::fprintf(stderr, "render_bench: %s\n", written.error().c_str());
      return 1;
    }
  }
  return 0;
}

double peakMegabytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss / 1024.0;
}

int renderFrames(const std::filesystem::path& folder, int count,
                 const std::filesystem::path& mediaDir, int level) {
  RealtimeLoop loop;
  Files files;
  WorkerPool workers(WorkerPool::threadsForBudget(0));
  SimpleFlvWriter writer(files, workers);
  writer.setCompressionLevel(level);
  TestPatternCamera camera(loop);
  Services services{loop,
                    files,
                    camera,
                    Paths{mediaDir, mediaDir},
                    Config(),
                    mediaDir,
                    std::make_shared<XmlRecord>(*XmlRecord::parse(
                        "<kadrel_prefs><fps>30</fps><resolution>720x480</resolution>"
                        "</kadrel_prefs>")),
                    nullptr,
                    {},
                    nullptr,
                    {},
                    &workers};
  Cam cam(services);
  Capture capture(services, cam);
  Render render(services, capture, writer);

  RenderRequest request;
  request.mode = RenderMode::VideoOnList;
  request.name = "bench";
  request.entry = folder;
  for (int k = 1; k <= count; ++k) request.frames.push_back(frameFile(folder, k));
  bool finished = false;
  std::string problem;
  RenderListener listener;
  listener.ended = [&](const RenderEnd&) {
    finished = true;
    loop.quit();
  };
  listener.failed = [&](const RenderStart&, const std::string& message) {
    problem = message;
    loop.quit();
  };

  const auto start = std::chrono::steady_clock::now();
  if (const auto refusal = render.renderFileLapse(request, std::move(listener))) {
    std::fprintf(stderr, "render_bench: %s\n", Render::refusalText(*refusal).c_str());
    return 1;
  }
  loop.run();
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (!finished) {
    std::fprintf(stderr, "render_bench: the render did not finish: %s\n", problem.c_str());
    return 1;
  }
  std::printf("frames %d seconds %.3f fps %.1f peak_mb %.1f\n", count, seconds, count / seconds,
              peakMegabytes());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string command = argc > 1 ? argv[1] : "";
  if (command == "make" && argc == 6) {
    return makeFrames(argv[2], std::atoi(argv[3]), std::atoi(argv[4]), std::atoi(argv[5]));
  }
  if (command == "run" && (argc == 5 || argc == 6)) {
    const int level = argc == 6 ? std::atoi(argv[5]) : SimpleFlvWriter::defaultCompressionLevel;
    return renderFrames(argv[2], std::atoi(argv[3]), argv[4], level);
  }
  std::fprintf(stderr,
               "Usage: render_bench make FRAMES_DIR COUNT WIDTH HEIGHT\n"
               "       render_bench run FRAMES_DIR COUNT MEDIA_DIR [LEVEL]\n");
  return 2;
}

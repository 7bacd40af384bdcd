// CPU time of playing an FLV video through the real player (plugin decoder, worker thread,
// frames handed to the loop at their timestamps) on a realtime loop, per second of video.
//
//   player_bench make FILE.flv COUNT WIDTH HEIGHT   writes COUNT test-pattern frames at 30 fps
//   player_bench play FILE.flv                      plays it once from start to end

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "platform/Files.h"
#include "platform/RealtimeLoop.h"
#include "platform/TestPatternCamera.h"
#include "platform/VideoPlayerFactory.h"
#include "platform/WorkerPool.h"
#include "video/SimpleFlvWriter.h"

namespace {

using namespace kadrel;

// Adds user and system time for the whole process, so work on the decoder's worker thread counts
// along with the loop's. The figure runs from process start, so only the difference between two
// calls measures a stretch of work.
double cpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Queues all the frames first and then runs the loop until the close is reported. The callbacks
// hold references to locals here, among them result and loop.
int make(const char* file, int count, int width, int height) {
  RealtimeLoop loop;
  TestPatternCamera camera(loop);
  Files files;
  WorkerPool workers(WorkerPool::threadsForBudget(0));
  SimpleFlvWriter writer(files, workers);
  if (Status created = writer.createFile(loop, file, width, height, 30); !created) {
    std::fprintf(stderr, "player_bench: %s\n", created.error().c_str());
    return 1;
  }
  Status result;
  for (int i = 0; i < count; ++i) {
    // Without a grabbed picture the frame is one opaque colour that changes with i: frame 1 is
    // 0xFF010203, frame 2 is 0xFF020406. The mask keeps the product out of the alpha byte.
    BitmapPtr grabbed = camera.grab(width, height);
    auto frame = grabbed ? std::make_shared<Bitmap>(*grabbed)
                         : std::make_shared<Bitmap>(width, height, true,
                                                    0xFF000000u | (i * 0x010203u & 0xFFFFFF));
    // Frames given before earlier ones are saved wait their turn: no need to pace them.
    Status handed = writer.saveFrame(std::move(frame), [&](Status saved) {
      // Keeps the first failure; later ones don't overwrite it.
      if (!saved && result) result = saved;
    });
    if (!handed) {
      std::fprintf(stderr, "player_bench: %s\n", handed.error().c_str());
      return 1;
    }
  }
  if (Status closing = writer.closeFile([&](Status closed) {
        // The outcome of closing counts only if every save reported so far succeeded, so an
        // earlier error is the one printed.
        if (result) result = closed;
        loop.quit();
      });
      !closing) {
    return 1;
  }
  loop.run();
  if (!result) std::fprintf(stderr, "player_bench: %s\n", result.error().c_str());
  return result ? 0 : 1;
}

int play(const char* file) {
  RealtimeLoop loop;
  auto player = makeVideoPlayer(loop);
  double cpuStart = 0;
  auto wallStart = std::chrono::steady_clock::now();
  int frames = 0;
  bool played = false;
  player->onFrame = [&](const BitmapPtr&) { ++frames; };
  // Ready means two things here: the first time the file is loaded and playback can start, the
  // next time playback has ended. The played flag tells them apart, and is set before play() so
  // that a later Ready ends the loop.
  player->onStateChange = [&](PlayerState state) {
    if (state == PlayerState::Failed) {
      std::fprintf(stderr, "player_bench: %s\n", player->message().c_str());
      loop.quit();
    } else if (state == PlayerState::Ready && !played) {
      played = true;
      // Count and clocks start afresh here, which leaves loading out of the figures.
      frames = 0;
      cpuStart = cpuSeconds();
      wallStart = std::chrono::steady_clock::now();
      player->play();
    } else if (state == PlayerState::Ready) {
      loop.quit();
    }
  };
  player->load(file);
  loop.run();
  if (player->state() != PlayerState::Ready) return 1;
  const double cpu = cpuSeconds() - cpuStart;
  const double wall =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
  const double video = player->durationSeconds();
  // The last figure divides CPU time by the video's length, not by wall time: 0.5 s of CPU for a
  // 10 s video prints 0.050.
  std::printf("played %d frames, %.3f s of video in %.3f s: CPU %.3f s, %.3f CPU s per second\n",
              frames, video, wall, cpu, cpu / video);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string command = argc > 1 ? argv[1] : "";
  if (command == "make" && argc == 6) {
    return make(argv[2], std::atoi(argv[3]), std::atoi(argv[4]), std::atoi(argv[5]));
  }
  if (command == "play" && argc == 3) return play(argv[2]);
  std::fprintf(
      stderr,
      "usage: player_bench make FILE.flv COUNT WIDTH HEIGHT | player_bench play FILE.flv\n");
  return 2;
}

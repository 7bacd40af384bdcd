// Renders PNG frame files to an FLV video through the render pipeline onto storage that takes
// bytes at a fixed rate, slower than the coder makes them, to show that the memory of a render
// does not grow with its length however slow the storage is. The frames given are used over
// and over until COUNT frames are rendered. Measure the peak memory from outside
// (/usr/bin/time -f %M); see slow-storage.sh.
//
//   slow_storage_bench FRAMES_DIR COUNT OUT.flv MB_PER_SECOND

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/Files.h"
#include "platform/HeapTuning.h"
#include "platform/OutputFile.h"
#include "platform/RealtimeLoop.h"
#include "platform/WorkerPool.h"
#include "video/RenderPipeline.h"
#include "video/SimpleFlvWriter.h"

namespace {

using namespace kadrel;
using Clock = std::chrono::steady_clock;

// A real file whose writes return only as fast as storage of bytesPerSecond would take them.
class ThrottledOutput : public OutputFile {
 public:
  ThrottledOutput(std::filesystem::path target, double bytesPerSecond)
      : OutputFile(std::move(target)), bytesPerSecond_(bytesPerSecond) {}

  Status write(std::string_view bytes) override {
    if (Status written = OutputFile::write(bytes); !written) return written;
    written_ += bytes.size();
    std::this_thread::sleep_until(
        start_ + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(
                     static_cast<double>(written_) / bytesPerSecond_)));
    return {};
  }

 private:
  double bytesPerSecond_;
  Clock::time_point start_ = Clock::now();
  std::size_t written_ = 0;
};

class SlowFiles : public Files {
 public:
  explicit SlowFiles(double bytesPerSecond) : bytesPerSecond_(bytesPerSecond) {}

  Result<std::unique_ptr<OutputFile>> createOutput(const std::filesystem::path& target) override {
    std::unique_ptr<OutputFile> file = std::make_unique<ThrottledOutput>(target, bytesPerSecond_);
    if (Status opened = file->open(); !opened) return opened;
    return file;
  }

 private:
  double bytesPerSecond_;
};

std::vector<std::filesystem::path> framesOf(const std::filesystem::path& folder, int count) {
  std::vector<std::filesystem::path> found;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.path().extension() == ".png") found.push_back(entry.path());
  }
  std::sort(found.begin(), found.end());
  std::vector<std::filesystem::path> frames;
  for (int k = 0; !found.empty() && k < count; ++k) frames.push_back(found[k % found.size()]);
  return frames;
}

}  // namespace

int main(int argc, char** argv) {
  kadrel::keepLargeBuffersOutOfThreadHeaps();
  if (argc != 5) {
    std::fprintf(stderr, "Usage: slow_storage_bench FRAMES_DIR COUNT OUT.flv MB_PER_SECOND\n");
    return 2;
  }
  const auto frames = framesOf(argv[1], std::atoi(argv[2]));
  if (frames.empty()) {
    std::fprintf(stderr, "slow_storage_bench: no PNG files in %s\n", argv[1]);
    return 1;
  }
  RealtimeLoop loop;
  SlowFiles files(std::atof(argv[4]) * 1e6);
  WorkerPool workers(WorkerPool::threadsForBudget(0));
  SimpleFlvWriter writer(files, workers);
  RenderPipeline pipeline(loop, files, writer, workers);
  Status result;
  RenderPipeline::Listener listener;
  listener.frameRate = [] { return 30.0; };
  listener.finished = [&](Status finished) {
    result = finished;
    loop.quit();
  };
  const auto start = Clock::now();
  pipeline.renderFiles(argv[3], frames, std::move(listener));
  loop.run();
  if (!result) {
    std::fprintf(stderr, "slow_storage_bench: %s\n", result.error().c_str());
    return 1;
  }
  std::printf("frames %zu seconds %.1f bytes %ju\n", frames.size(),
              std::chrono::duration<double>(Clock::now() - start).count(),
              static_cast<std::uintmax_t>(std::filesystem::file_size(argv[3])));
  return 0;
}

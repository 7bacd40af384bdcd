#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <thread>

#include "platform/BackgroundFileWriter.h"
#include "platform/Files.h"
#include "platform/WorkerPool.h"
#include "support/TestApp.h"
#include "support/VirtualLoop.h"

namespace kadrel {
namespace {

// Files whose write starts, says so, and ends only when the test lets it.
class GatedFiles : public Files {
 public:
  Status write(const fs::path& path, std::string_view bytes) override {
    started.set_value();
    gate.wait_for(std::chrono::seconds(10));
    Status written = Files::write(path, bytes);
    ended = true;
    return written;
  }

  std::promise<void> started;
  std::shared_future<void> gate;
  std::atomic<bool> ended = false;
};

// The settings store and others drop their writer while a write may still be on the pool; the
// files it writes through must not be used after the writer is gone.
TEST(BackgroundFileWriter, ADroppedWriterWaitsForTheWriteOnThePool) {
  TempDir dir;
  VirtualLoop loop;
  WorkerPool workers(1);
  auto files = std::make_unique<GatedFiles>();
  std::promise<void> release;
  files->gate = release.get_future().share();
  auto writer = std::make_unique<BackgroundFileWriter>(loop, *files, workers, dir.path() / "f");
  writer->write("text");
  ASSERT_EQ(files->started.get_future().wait_for(std::chrono::seconds(10)),
            std::future_status::ready);

  std::atomic<bool> aboutToDrop = false;
  bool endedWhenDropped = false;
  std::thread dropping([&] {
    aboutToDrop = true;
    writer.reset();
    endedWhenDropped = files->ended;
  });
  while (!aboutToDrop) std::this_thread::yield();
  release.set_value();
  dropping.join();

  EXPECT_TRUE(endedWhenDropped);
  EXPECT_EQ(*Files().read(dir.path() / "f"), "text");
}

}  // namespace
}  // namespace kadrel

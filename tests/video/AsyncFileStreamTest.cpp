#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "video/AsyncFileStream.h"
#include "video/FlvTestFiles.h"

namespace kadrel {
namespace {

using testing::readBytes;
using testing::TempFolder;

constexpr std::size_t kBound = 100;
constexpr std::size_t kChunk = 30;
constexpr int kChunks = 40;

// Storage slower than any coder: a write goes through only once the coder cannot hand over
// another chunk without passing the bound (or has nothing left to hand over).
class SlowFiles : public Files {
 public:
  class SlowOutput : public OutputFile {
   public:
    SlowOutput(const fs::path& target, SlowFiles& owner) : OutputFile(target), owner_(owner) {}
    Status write(std::string_view bytes) override {
      while (!owner_.allHandedOver && owner_.stream->bytesInFlight() + kChunk <= kBound) {
        std::this_thread::yield();
      }
      owner_.peak = std::max(owner_.peak.load(), owner_.stream->bytesInFlight());
      return OutputFile::write(bytes);
    }

   private:
    SlowFiles& owner_;
  };

  Result<std::unique_ptr<OutputFile>> createOutput(const fs::path& target) override {
    auto file = std::make_unique<SlowOutput>(target, *this);
    if (Status opened = file->open(); !opened) return opened;
    return std::unique_ptr<OutputFile>(std::move(file));
  }

  AsyncFileStream* stream = nullptr;
  std::atomic<bool> allHandedOver = false;
  std::atomic<std::size_t> peak = 0;
};

// A coder faster than the storage waits for it, off the loop: the bytes waiting never pass the
// bound, and every byte still arrives in order.
TEST(AsyncFileStream, ACoderAheadOfSlowStorageWaitsAtTheBound) {
  TempFolder folder;
  VirtualLoop loop;
  SlowFiles files;
  Worker writer;
  AsyncFileStream stream(writer, loop, files, kBound);
  files.stream = &stream;
  const auto path = folder / "slow.flv";
  stream.open(path);

  std::string expected;
  for (int i = 0; i < kChunks; ++i)
    expected += std::string(kChunk, static_cast<char>('a' + i % 26));
  std::thread coder([&] {
    for (int i = 0; i < kChunks; ++i) stream.write(expected.substr(i * kChunk, kChunk));
    files.allHandedOver = true;
  });
  coder.join();
  std::optional<Status> closed;
  stream.close(BackgroundWork(loop), [&](Status result) { closed = result; });
  loop.runUntilIdle();

  ASSERT_TRUE(closed && closed->ok());
  EXPECT_EQ(readBytes(path), expected);
  EXPECT_LE(files.peak.load(), kBound);
  EXPECT_GT(files.peak.load(), kBound - kChunk) << "the storage never waited for the coder";
}

// A failed write lets a waiting coder go on: nothing is queued any more, nobody hangs.
TEST(AsyncFileStream, AFailedWriteReleasesAWaitingCoder) {
  TempFolder folder;
  VirtualLoop loop;
  testing::FullFiles files(kChunk);
  Worker writer;
  AsyncFileStream stream(writer, loop, files, kBound);
  const auto path = folder / "full.flv";
  stream.open(path);
  for (int i = 0; i < kChunks; ++i) stream.write(std::string(kChunk, 'x'));
  std::optional<Status> closed;
  stream.close(BackgroundWork(loop), [&](Status result) { closed = result; });
  loop.runUntilIdle();
  ASSERT_TRUE(closed);
  EXPECT_NE(closed->error().find("No space left on device"), std::string::npos) << closed->error();
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_FALSE(std::filesystem::exists(Files::partialPathOf(path)));
}

}  // namespace
}  // namespace kadrel

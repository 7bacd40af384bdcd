// The mirror of a capture against the real S3 store of this program (a Ceph RADOS gateway), on
// the virtual loop: the waits between tries are virtual time, the copies real requests.
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <mutex>
#include <random>

#include "capture/Capture.h"
#include "capture/FrameMirror.h"
#include "platform/curl/CurlObjectStore.h"
#include "support/CephServer.h"
#include "support/TestApp.h"

namespace kadrel {
namespace {

// The real store, passed through, noting the keys put in the order they went up and how many
// calls ran at once at most.
class NotingStore final : public ObjectStore {
 public:
  explicit NotingStore(std::unique_ptr<ObjectStore> store) : store_(std::move(store)) {}

  Status put(std::string_view key, std::string_view bytes) override {
    const Call call(*this, key);
    return store_->put(key, bytes);
  }
  Status putFile(std::string_view key, const std::filesystem::path& file) override {
    const Call call(*this, key);
    return store_->putFile(key, file);
  }
  Result<std::unique_ptr<ObjectWriter>> create(std::string_view key) override {
    return store_->create(key);
  }
  Status read(std::string_view key, std::uint64_t offset, std::uint64_t length,
              std::function<bool(std::string_view)> sink) override {
    return store_->read(key, offset, length, std::move(sink));
  }
  Result<std::optional<ObjectInfo>> head(std::string_view key) override {
    return store_->head(key);
  }
  Result<std::vector<ObjectInfo>> list(std::string_view keyPrefix) override {
    const Call call(*this, {});
    return store_->list(keyPrefix);
  }
  Status remove(std::string_view key) override { return store_->remove(key); }

  std::vector<std::string> puts() const {
    const std::lock_guard lock(mutex_);
    return puts_;
  }
  int mostAtOnce() const { return mostAtOnce_; }
  // Puts and listings asked for, whether the store answered or not.
  int calls() const {
    const std::lock_guard lock(mutex_);
    return calls_;
  }

 private:
  struct Call {
    Call(NotingStore& store, std::string_view key) : store_(store) {
      const std::lock_guard lock(store_.mutex_);
      if (!key.empty()) store_.puts_.emplace_back(key);
      ++store_.calls_;
      store_.mostAtOnce_ = std::max(store_.mostAtOnce_, ++store_.atOnce_);
    }
    ~Call() {
      const std::lock_guard lock(store_.mutex_);
      --store_.atOnce_;
    }
    NotingStore& store_;
  };

  std::unique_ptr<ObjectStore> store_;
  mutable std::mutex mutex_;
  std::vector<std::string> puts_;
  int calls_ = 0;
  int atOnce_ = 0;
  int mostAtOnce_ = 0;
};

struct NotedReports : FrameMirrorListener {
  void waitingChanged(std::size_t frames) override { waiting.push_back(frames); }
  void storeAway(const std::string& problem, double retryMs) override {
    problems.push_back(problem);
    retries.push_back(retryMs);
  }
  void storeBack() override { ++backs; }
  void caughtUp() override { ++caughtUps; }
  WeakRef<FrameMirrorListener> ref() { return {*this, lifetime.watch()}; }

  std::vector<std::size_t> waiting;
  std::vector<std::string> problems;
  std::vector<double> retries;
  int backs = 0;
  int caughtUps = 0;
  Lifetime lifetime;
};

class FrameMirrorTest : public testing::Test {
 protected:
  void SetUp() override {
    Result<CephServer*> server = CephServer::shared();
    ASSERT_TRUE(server) << server.error();
    server_ = *server;
    prefix_ =
        std::string("mirror/") + testing::UnitTest::GetInstance()->current_test_info()->name();
    folder_ = t_.dir.path() / "Kadrel" / "tmp" / "tempCaptured_7";
    std::filesystem::create_directories(folder_);
    std::ofstream(Capture::recordPathOf(folder_))
        << "<kadrel_capture><ended>no</ended></kadrel_capture>";
    plain_ = std::make_unique<CurlObjectStore>(server_->address(prefix_), server_->credentials());
    noted_ = std::make_shared<NotingStore>(
        std::make_unique<CurlObjectStore>(server_->address(prefix_), server_->credentials()));
  }

  // Frame number on disk, its bytes made from the number.
  std::filesystem::path writeFrame(int number, std::size_t size = 50'000) {
    std::mt19937 generator(number);
    std::string bytes(size, '\0');
    for (char& byte : bytes) byte = static_cast<char>(generator());
    const auto file = folder_ / ("capturedFrame" + std::to_string(number) + ".png");
    std::ofstream(file, std::ios::binary) << bytes;
    return file;
  }

  // The store's copy of a key under the test's prefix, or "(missing)".
  std::string stored(const std::string& key) {
    return readObject(*plain_, key).value_or("(missing)");
  }
  std::string local(const std::filesystem::path& file) { return *Files().read(file); }
  void expectMirrored(const std::vector<int>& frames) {
    for (const int frame : frames) {
      const auto file = folder_ / ("capturedFrame" + std::to_string(frame) + ".png");
      EXPECT_TRUE(stored("tempCaptured_7/" + file.filename().string()) == local(file))
          << "frame " << frame << " differs in the store";
    }
    EXPECT_EQ(stored("tempCaptured_7.xml"), local(Capture::recordPathOf(folder_)));
  }

  TestContext t_;
  CephServer* server_ = nullptr;
  std::string prefix_;
  std::filesystem::path folder_;
  std::unique_ptr<CurlObjectStore> plain_;
  std::shared_ptr<NotingStore> noted_;
};

TEST_F(FrameMirrorTest, CopiesTheFramesOnDiskThenThoseAddedOldestFirst) {
  for (int frame = 1; frame <= 3; ++frame) writeFrame(frame);
  NotedReports reports;
  FrameMirror mirror(t_.context, noted_, {1, 1000, 300000});
  mirror.listen(reports.ref());
  mirror.follow(folder_);
  t_.loop.runUntilIdle();
  EXPECT_TRUE(mirror.idle());
  mirror.frameAdded(writeFrame(4));
  mirror.frameAdded(writeFrame(5));
  // A frame removed from disk before its turn has nothing to copy, and holds nothing back.
  const auto removed = writeFrame(6);
  mirror.frameAdded(removed);
  std::filesystem::remove(removed);
  EXPECT_EQ(mirror.waiting(), 3u);
  t_.loop.runUntilIdle();

  EXPECT_TRUE(mirror.idle());
  EXPECT_EQ(noted_->puts(),
            (std::vector<std::string>{
                "tempCaptured_7.xml", "tempCaptured_7/capturedFrame1.png",
                "tempCaptured_7/capturedFrame2.png", "tempCaptured_7/capturedFrame3.png",
                "tempCaptured_7/capturedFrame4.png", "tempCaptured_7/capturedFrame5.png"}));
  expectMirrored({1, 2, 3, 4, 5});
  EXPECT_EQ(stored("tempCaptured_7/capturedFrame6.png"), "(missing)");
  EXPECT_EQ(reports.waiting, (std::vector<std::size_t>{3, 2, 1, 0, 1, 2, 3, 2, 1, 0}));
  EXPECT_TRUE(reports.problems.empty());

  // A record written again goes up again.
  std::ofstream(Capture::recordPathOf(folder_))
      << "<kadrel_capture><ended>yes</ended></kadrel_capture>";
  mirror.recordChanged();
  t_.loop.runUntilIdle();
  expectMirrored({});
  EXPECT_EQ(reports.caughtUps, 3) << "once after each catching up";
}

TEST_F(FrameMirrorTest, WhileTheStoreIsGoneFramesWaitAndTriesComeLessOftenUntilItIsBack) {
  writeFrame(1);
  NotedReports reports;
  FrameMirror mirror(t_.context, noted_);
  mirror.listen(reports.ref());
  ASSERT_TRUE(server_->stopGateway());
  const std::unique_ptr<CephServer, void (*)(CephServer*)> restart(
      server_, [](CephServer* server) { server->startGateway().ignoreFailure(); });
  mirror.follow(folder_);
  t_.loop.runUntilIdle();
  const std::vector<double> expected = {1000,  2000,   4000,   8000,   16000, 32000,
                                        64000, 128000, 256000, 300000, 300000};
  for (std::size_t i = 1; i < expected.size(); ++i) {
    ASSERT_EQ(reports.retries.size(), i);
    // Not a moment early: the store is not asked again before the wait is over.
    t_.loop.advance(reports.retries.back() - 1);
    EXPECT_EQ(reports.retries.size(), i);
    t_.loop.advance(1);
    t_.loop.runUntilIdle();
    if (i == 3) {
      const int calls = noted_->calls();
      mirror.frameAdded(writeFrame(2));
      mirror.frameAdded(writeFrame(3));
      t_.loop.runUntilIdle();
      EXPECT_EQ(noted_->calls(), calls) << "a frame added while the store is away waits its turn";
    }
  }
  EXPECT_EQ(reports.retries, expected);
  EXPECT_EQ(reports.problems.front().rfind("The object store at " + server_->endpoint() +
                                               " could not be reached for GET of s3://kadrel-test",
                                           0),
            0u)
      << reports.problems.front();
  EXPECT_EQ(mirror.waiting(), 3u) << "the frames on disk and those added wait";
  EXPECT_EQ(reports.backs, 0);

  ASSERT_TRUE(server_->startGateway());
  t_.loop.advance(300000);
  t_.loop.runUntilIdle();
  EXPECT_TRUE(mirror.idle());
  EXPECT_EQ(reports.backs, 1);
  EXPECT_EQ(reports.waiting.back(), 0u);
  expectMirrored({1, 2, 3});

  // After an answer the waits begin again at a second.
  ASSERT_TRUE(server_->stopGateway());
  mirror.frameAdded(writeFrame(4));
  t_.loop.runUntilIdle();
  EXPECT_EQ(reports.retries.back(), 1000);
}

TEST_F(FrameMirrorTest, BegunAgainItCopiesOnlyWhatTheStoreLacks) {
  for (int frame = 1; frame <= 3; ++frame) writeFrame(frame);
  {
    FrameMirror first(t_.context, std::make_shared<CurlObjectStore>(server_->address(prefix_),
                                                                    server_->credentials()));
    first.follow(folder_);
    t_.loop.runUntilIdle();
    ASSERT_TRUE(first.idle());
  }
  // The run that copied them ended; more frames came, and one copy in the store is not the
  // frame on disk (an older capture's frame of the same name).
  for (int frame = 4; frame <= 5; ++frame) writeFrame(frame);
  ASSERT_TRUE(plain_->put("tempCaptured_7/capturedFrame2.png", "another frame"));

  FrameMirror again(t_.context, noted_, {1, 1000, 300000});
  again.follow(folder_);
  t_.loop.runUntilIdle();
  EXPECT_TRUE(again.idle());
  EXPECT_EQ(noted_->puts(),
            (std::vector<std::string>{"tempCaptured_7.xml", "tempCaptured_7/capturedFrame2.png",
                                      "tempCaptured_7/capturedFrame4.png",
                                      "tempCaptured_7/capturedFrame5.png"}));
  expectMirrored({1, 2, 3, 4, 5});
}

TEST_F(FrameMirrorTest, KeepsToItsBoundOfCopiesAtOnceAndOfTriesWhileTheStoreIsAway) {
  for (int frame = 1; frame <= 12; ++frame) writeFrame(frame, 400'000);
  FrameMirror mirror(t_.context, noted_, {3, 1000, 300000});
  mirror.follow(folder_);
  t_.loop.runUntilIdle();
  EXPECT_TRUE(mirror.idle());
  EXPECT_EQ(noted_->puts().size(), 13u);
  EXPECT_LE(noted_->mostAtOnce(), 3);
  expectMirrored({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});

  // A backlog tries the store that is away with as many copies as go at once, not all of it.
  ASSERT_TRUE(server_->stopGateway());
  const std::unique_ptr<CephServer, void (*)(CephServer*)> restart(
      server_, [](CephServer* server) { server->startGateway().ignoreFailure(); });
  const int calls = noted_->calls();
  for (int frame = 13; frame <= 24; ++frame) mirror.frameAdded(writeFrame(frame));
  t_.loop.runUntilIdle();
  EXPECT_EQ(noted_->calls(), calls + 3);
  t_.loop.advance(1000);
  t_.loop.runUntilIdle();
  EXPECT_EQ(noted_->calls(), calls + 6);
  EXPECT_EQ(mirror.waiting(), 12u);
}

}  // namespace
}  // namespace kadrel

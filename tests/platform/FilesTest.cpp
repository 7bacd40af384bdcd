#include "platform/Files.h"
#include "platform/OutputFile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <fstream>

#include "support/TestApp.h"

namespace kadrel {
namespace {

// A disk that fills up half way through a file.
class HalfWritten : public OutputFile {
 public:
  using OutputFile::OutputFile;
  Status write(std::string_view bytes) override {
    if (Status half = OutputFile::write(bytes.substr(0, bytes.size() / 2)); !half) return half;
    return Status::failure("Cannot write " + target().string() + ": No space left on device");
  }
};

class FullDisk : public Files {
 public:
  Result<std::unique_ptr<OutputFile>> createOutput(const fs::path& target) override {
    auto file = std::make_unique<HalfWritten>(target);
    if (Status opened = file->open(); !opened) return opened;
    return std::unique_ptr<OutputFile>(std::move(file));
  }
};

TEST(Files, WriteReplacesTheFileWholeAndLeavesNoPartialBehind) {
  TempDir dir;
  Files files;
  const fs::path target = dir.path() / "new" / "folder" / "a.xml";
  ASSERT_TRUE(files.write(target, "first").ok());
  ASSERT_TRUE(files.write(target, "second, longer").ok());
  EXPECT_EQ(files.read(target).value_or(""), "second, longer");
  EXPECT_EQ(namesIn(target.parent_path()), std::vector<std::string>{"a.xml"});
}

TEST(Files, AFailedWriteKeepsTheOldFileAndRemovesItsPartial) {
  TempDir dir;
  const fs::path target = dir.path() / "keep.png";
  std::ofstream(target) << "the user's picture";
  FullDisk files;
  const Status written = files.write(target, "half a new picture");
  EXPECT_FALSE(written.ok());
  EXPECT_NE(written.error().find("No space left on device"), std::string::npos);
  EXPECT_EQ(files.read(target).value_or(""), "the user's picture");
  EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"keep.png"});
}

TEST(Files, AWriteThatCannotStartSaysWhyAndChangesNothing) {
  TempDir dir;
  Files files;
  std::ofstream(dir.path() / "plain") << "a file, not a folder";
  const Status underFile = files.write(dir.path() / "plain" / "a.png", "bytes");
  ASSERT_FALSE(underFile.ok());
  EXPECT_NE(underFile.error().find(dir.path().string() + "/plain"), std::string::npos)
      << underFile.error();
  EXPECT_EQ(files.read(dir.path() / "plain").value_or(""), "a file, not a folder");
  ASSERT_TRUE(files.makeFolder(dir.path() / "folder").ok());
  const Status onFolder = files.write(dir.path() / "folder", "bytes");
  ASSERT_FALSE(onFolder.ok());
  EXPECT_NE(onFolder.error().find("not a regular file"), std::string::npos) << onFolder.error();
  EXPECT_TRUE(files.isFolder(dir.path() / "folder"));
  EXPECT_EQ(namesIn(dir.path()), (std::vector<std::string>{"folder", "plain"}));
}

TEST(Files, ReadRefusesWhatIsNotAWholeRegularFile) {
  TempDir dir;
  Files files;
  const fs::path fifo = dir.path() / "pipe";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::ofstream(dir.path() / "big") << std::string(2000, 'x');
  struct Case {
    fs::path path;
    std::uint64_t limit;
    std::string says;
  };
  const Case cases[] = {
      {fifo, Files::kMaxReadBytes, "is not a file"},
      {"/dev/zero", Files::kMaxReadBytes, "is not a file"},
      {dir.path(), Files::kMaxReadBytes, "is a folder"},
      {dir.path() / "big", 1000, "is too large (2000 bytes; at most 1000)"},
      {dir.path() / "missing", Files::kMaxReadBytes, "No such file or directory"},
  };
  for (const Case& c : cases) {
    const Result<std::string> read = files.read(c.path, c.limit);
    EXPECT_FALSE(read.ok()) << c.path;
    EXPECT_NE(read.error().find(c.says), std::string::npos) << read.error();
  }
  EXPECT_EQ(files.read(dir.path() / "big", 2000).value_or("").size(), 2000u);
}

TEST(Files, ReadIntoEarlierStorageGivesExactlyTheFile) {
  TempDir dir;
  Files files;
  std::ofstream(dir.path() / "short") << "four";
  for (const std::string& earlier : {std::string(5000, 'x'), std::string("ab")}) {
    EXPECT_EQ(files.read(dir.path() / "short", Files::kMaxReadBytes, earlier).value_or(""), "four");
  }
}

TEST(Files, PartialFilesAreRecognisedAndRemovedAtAnyDepth) {
  TempDir dir;
  Files files;
  const fs::path video = dir.path() / "Kadrel" / "trip.flv";
  const fs::path frame = dir.path() / "Kadrel" / "tmp" / "tempCaptured_1" / "capturedFrame3.png";
  EXPECT_EQ(Files::partialPathOf(video).filename(), ".trip.flv.kadrel-partial");
  for (const auto& kept : {video, frame}) ASSERT_TRUE(files.write(kept, "whole").ok());
  for (const auto& left : {Files::partialPathOf(video), Files::partialPathOf(frame)}) {
    std::ofstream(left) << "cut off";
  }
  EXPECT_TRUE(Files::isPartial(".trip.flv.kadrel-partial"));
  EXPECT_FALSE(Files::isPartial("trip.flv"));
  EXPECT_FALSE(Files::isPartial(".kadrel-partial"));
  EXPECT_EQ(files.removePartials(dir.path() / "Kadrel"), 2);
  EXPECT_EQ(namesIn(video.parent_path()), (std::vector<std::string>{"tmp", "trip.flv"}));
  EXPECT_EQ(namesIn(frame.parent_path()), std::vector<std::string>{"capturedFrame3.png"});
}

TEST(Files, AFolderIsCopiedWholeOrNotAtAll) {
  TempDir dir;
  const fs::path from = dir.path() / "tempCaptured_1";
  Files files;
  for (const char* name : {"capturedFrame1.png", "capturedFrame2.png"}) {
    ASSERT_TRUE(files.write(from / name, std::string("frame ") + name).ok());
  }
  ASSERT_TRUE(files.copy(from, dir.path() / "trip").ok());
  EXPECT_EQ(namesIn(dir.path() / "trip"),
            (std::vector<std::string>{"capturedFrame1.png", "capturedFrame2.png"}));
  EXPECT_EQ(files.read(dir.path() / "trip" / "capturedFrame2.png").value_or(""),
            "frame capturedFrame2.png");

  // A disk that fills up during the copy leaves neither the target nor its partial folder.
  FullDisk full;
  EXPECT_FALSE(full.copy(from, dir.path() / "harbour").ok());
  EXPECT_EQ(namesIn(dir.path()), (std::vector<std::string>{"tempCaptured_1", "trip"}));

  // A copy killed half way left a partial folder: the next start removes it whole.
  ASSERT_TRUE(files.copy(from, Files::partialPathOf(dir.path() / "sunset")).ok());
  EXPECT_EQ(files.removePartials(dir.path()), 1);
  EXPECT_EQ(namesIn(dir.path()), (std::vector<std::string>{"tempCaptured_1", "trip"}));
}

// Stops the deletion it is part of once it has deleted that many entries.
class StoppingAfter : public Files {
 public:
  explicit StoppingAfter(int removals) : left_(removals) {}
  Status remove(const fs::path& path) override {
    Status removed = Files::remove(path);
    if (--left_ == 0) stop = true;
    return removed;
  }
  std::atomic<bool> stop = false;

 private:
  int left_;
};

TEST(Files, AStoppableDeleteGoesEntryByEntryAndEndsWhenStopped) {
  TempDir dir;
  Files files;
  const fs::path tmp = dir.path() / "tmp";
  const fs::path outside = dir.path() / "kept";
  ASSERT_TRUE(files.write(outside / "photo.png", "the user's").ok());
  for (const char* frame : {"capturedFrame1.png", "capturedFrame2.png", "capturedFrame3.png"}) {
    ASSERT_TRUE(files.write(tmp / "tempCaptured_1" / frame, "frame").ok());
  }

  // Two frames go, then the delete ends with the rest in place.
  StoppingAfter stopping(2);
  EXPECT_FALSE(stopping.removeUnlessStopped(tmp, stopping.stop).ok());
  EXPECT_EQ(namesIn(tmp / "tempCaptured_1").size(), 1u);

  fs::create_directory_symlink(outside, tmp / "link");
  const std::atomic<bool> never = false;
  EXPECT_TRUE(files.removeUnlessStopped(tmp, never).ok());
  EXPECT_FALSE(fs::exists(fs::symlink_status(tmp)));
  EXPECT_EQ(files.read(outside / "photo.png").value_or(""), "the user's") << "a link is no way out";
  EXPECT_TRUE(files.removeUnlessStopped(tmp, never).ok()) << "a missing path is no error";
}

}  // namespace
}  // namespace kadrel

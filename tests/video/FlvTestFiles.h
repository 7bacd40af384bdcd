#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "format/Bitmap.h"
#include "format/Status.h"
#include "platform/Files.h"
#include "platform/OutputFile.h"
#include "platform/WorkerPool.h"
#include "support/TestApp.h"
#include "support/VirtualLoop.h"
#include "video/SimpleFlvWriter.h"

namespace kadrel::testing {

namespace fs = std::filesystem;

// A fresh folder under the system's temporary folder, deleted with everything in it.
class TempFolder {
 public:
  TempFolder() {
    std::random_device seed;
    path_ = fs::temp_directory_path() / ("kadrel-test-" + std::to_string(seed()));
    fs::create_directories(path_);
  }
  ~TempFolder() {
    std::error_code error;
    fs::remove_all(path_, error);
  }
  const fs::path& path() const { return path_; }
  fs::path operator/(const std::string& name) const { return path_ / name; }

 private:
  fs::path path_;
};

// size bytes below range, the same for the same seed: blocks that hardly compress.
inline std::vector<unsigned char> noise(std::size_t size, int range, unsigned seed) {
  std::mt19937 random(seed);
  std::vector<unsigned char> bytes(size);
  for (auto& byte : bytes) byte = static_cast<unsigned char>(random() % range);
  return bytes;
}

inline std::string readBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// Opaque pixels that differ from frame to frame and from pixel to pixel, with smooth areas and
// noise, so that block order, row order and channel order all show in the bytes.
inline Bitmap patternFrame(int width, int height, int seed) {
  Bitmap bitmap(width, height, true);
  std::mt19937 noise(static_cast<std::uint32_t>(seed));
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const std::uint32_t r = (x * 255 / std::max(width - 1, 1) + seed * 7) & 0xFF;
      const std::uint32_t g = (y * 255 / std::max(height - 1, 1)) & 0xFF;
      const std::uint32_t b = ((x * 3 + y * 5 + seed) & 0xFF) ^ (noise() & 0x0F);
      bitmap.setPixel(x, y, 0xFF000000 | r << 16 | g << 8 | b);
    }
  }
  return bitmap;
}

// Square tiles of one random colour each, counted from the top-left corner. The tile size sets
// how often a pixel repeats the one before it, which picks the block coder: 1 none (grain),
// 2 half of them, 8 most; a tile larger than a block gives blocks of one colour.
inline Bitmap tileFrame(int width, int height, int tile, int seed) {
  Bitmap bitmap(width, height, true);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      std::uint32_t colour =
          static_cast<std::uint32_t>((x / tile) * 7919 + (y / tile) * 104729 + seed * 15485863);
      colour = (colour ^ colour >> 13) * 0x5BD1E995u;
      bitmap.setPixel(x, y, 0xFF000000 | ((colour ^ colour >> 15) & 0xFFFFFF));
    }
  }
  return bitmap;
}

// An output file with room for a number of bytes, then failing as a full storage does.
class FullOutput : public OutputFile {
 public:
  FullOutput(const fs::path& target, std::size_t room) : OutputFile(target), room_(room) {}
  Status write(std::string_view bytes) override {
    if (bytes.size() > room_) {
      return Status::failure("Cannot write " + target().string() + ": No space left on device");
    }
    room_ -= bytes.size();
    return OutputFile::write(bytes);
  }
  static Result<std::unique_ptr<OutputFile>> make(const fs::path& target, std::size_t room) {
    auto file = std::make_unique<FullOutput>(target, room);
    if (Status opened = file->open(); !opened) return opened;
    return std::unique_ptr<OutputFile>(std::move(file));
  }

 private:
  std::size_t room_;
};

// Files whose output files fill up after `room` bytes.
class FullFiles : public Files {
 public:
  explicit FullFiles(std::size_t room) : room_(room) {}
  Result<std::unique_ptr<OutputFile>> createOutput(const fs::path& target) override {
    return FullOutput::make(target, room_);
  }

 private:
  std::size_t room_;
};

// Writes frames through writer on a virtual loop; returns the first failure or the completion
// result.
inline Status writeVideo(SimpleFlvWriter& writer, const fs::path& path,
                         const std::vector<Bitmap>& frames, int width, int height, double fps,
                         double duration = 0) {
  VirtualLoop loop;
  if (Status created = writer.createFile(loop, path, width, height, fps, duration); !created) {
    return created;
  }
  Status failure;
  for (const auto& frame : frames) {
    Status handed = writer.saveFrame(std::make_shared<Bitmap>(frame), [&](Status saved) {
      if (failure.ok()) failure = saved;
    });
    if (!handed) failure = handed;
  }
  std::optional<Status> closed;
  EXPECT_TRUE(writer.closeFile([&](Status result) { closed = result; }).ok());
  loop.runUntilIdle();
  if (!failure.ok()) return failure;
  return closed.value_or(Status::failure("no completion notice"));
}

// The same through a writer of its own.
inline Status writeVideo(const fs::path& path, const std::vector<Bitmap>& frames, int width,
                         int height, double fps, double duration = 0) {
  Files files;
  WorkerPool workers(WorkerPool::threadsForBudget(0));
  SimpleFlvWriter writer(files, workers);
  return writeVideo(writer, path, frames, width, height, fps, duration);
}

// Runs a shell command and returns what it printed on stdout, with its exit status.
struct CommandResult {
  int exitStatus = -1;
  std::string output;
};

inline CommandResult runCommand(const std::string& command) {
  CommandResult result;
  std::FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return result;
  char buffer[65536];
  for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
    result.output.append(buffer, got);
  }
  const int status = pclose(pipe);
  result.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

inline std::string quoted(const fs::path& path) {
  return "'" + path.string() + "'";
}

}  // namespace kadrel::testing

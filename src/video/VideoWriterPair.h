#pragma once

#include <filesystem>
#include <functional>
#include <memory>

#include "platform/Files.h"
#include "platform/Lifetime.h"
#include "platform/Worker.h"
#include "video/VideoWriter.h"

namespace kadrel {

// Writes every frame through two writers at once: the output asked for and a copy in another
// format beside it (an MP4 beside an FLV). The two stand or fall together: a frame is saved
// once both took it, the pair is complete once both are, and when either fails or the pair is
// discarded neither is left.
class VideoWriterPair : public VideoWriter {
 public:
  using CopyPath = std::function<std::filesystem::path(const std::filesystem::path& output)>;

  // All three outlive the pair; copyPath names the copy of each output.
  VideoWriterPair(Files& files, VideoWriter& first, VideoWriter& second, CopyPath copyPath);
  ~VideoWriterPair() override;
  VideoWriterPair(const VideoWriterPair&) = delete;
  VideoWriterPair& operator=(const VideoWriterPair&) = delete;

  Status createFile(EventLoop& loop, const std::filesystem::path& output, int width, int height,
                    double frameRate, double duration) override;
  Status saveFrame(std::shared_ptr<const Bitmap> frame, std::function<void(Status)> saved) override;
  Status closeFile(std::function<void(Status)> whenClosed) override;
  Status discardFile(std::function<void(Status)> whenGone) override;
  bool isOpen() const override { return first_.isOpen() || second_.isOpen(); }

 private:
  // Calls done with the first failure of both writers' results once both came.
  static std::function<void(Status)> both(std::function<void(Status)> done);
  // Removes what one writer completed when the other failed, then reports failure.
  void undo(const std::filesystem::path& kept, Status failure, std::function<void(Status)> done);

  Files& files_;
  VideoWriter& first_;
  VideoWriter& second_;
  CopyPath copyPath_;
  EventLoop* loop_ = nullptr;
  std::filesystem::path output_;
  std::unique_ptr<Worker> cleaner_;
  Lifetime lifetime_;
};

}  // namespace kadrel

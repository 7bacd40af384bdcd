#pragma once

#include <filesystem>
#include <functional>
#include <memory>

#include "platform/Files.h"
#include "platform/Worker.h"
#include "video/VideoWriter.h"

namespace kadrel {

// A VideoWriter that makes its output on a thread of its own under the target's partial name
// (Files::partialPathOf) and renames it over the target once complete. What is made for one
// output lives in a Stage, which only that thread touches; a failed or discarded output is
// removed whole. The thread starts with the first output.
class StagedWriter : public VideoWriter {
 public:
  // The making of one output; every call runs on the writer's thread and may block.
  class Stage {
   public:
    virtual ~Stage() = default;
    virtual Status begin(const std::filesystem::path& partial, int width, int height,
                         double frameRate) = 0;
    virtual Status add(const Bitmap& frame) = 0;
    // Everything is in storage under the partial name.
    virtual Status complete() = 0;
  };

  // files makes the outputs; it must outlive the writer.
  explicit StagedWriter(Files& files);
  // Finishes the queued work; an open output is removed.
  ~StagedWriter() override;
  StagedWriter(const StagedWriter&) = delete;
  StagedWriter& operator=(const StagedWriter&) = delete;

  Status createFile(EventLoop& loop, const std::filesystem::path& output, int width, int height,
                    double frameRate, double duration) final;
  Status saveFrame(std::shared_ptr<const Bitmap> frame, std::function<void(Status)> saved) final;
  Status closeFile(std::function<void(Status)> whenClosed) final;
  Status discardFile(std::function<void(Status)> whenGone) final;
  bool isOpen() const final { return output_ != nullptr; }

 protected:
  // The stage of the next output, with the settings in effect now.
  virtual std::unique_ptr<Stage> makeStage() = 0;
  Files& files_;

 private:
  struct Output;

  static void removeStaged(Files& files, Output& output);

  EventLoop* loop_ = nullptr;
  std::shared_ptr<Output> output_;
  std::unique_ptr<Worker> worker_;
};

}  // namespace kadrel

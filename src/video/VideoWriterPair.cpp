#include "video/VideoWriterPair.h"

namespace kadrel {

VideoWriterPair::VideoWriterPair(Files& files, VideoWriter& first, VideoWriter& second,
                                 CopyPath copyPath)
    : files_(files), first_(first), second_(second), copyPath_(std::move(copyPath)) {}

VideoWriterPair::~VideoWriterPair() = default;

std::function<void(Status)> VideoWriterPair::both(std::function<void(Status)> done) {
  struct Waiting {
    int results = 0;
    Status first;
  };
  auto waiting = std::make_shared<Waiting>();
  return [waiting, done = std::move(done)](Status result) {
    if (waiting->first && !result) waiting->first = result;
    if (++waiting->results == 2) done(waiting->first);
  };
}

Status VideoWriterPair::createFile(EventLoop& loop, const std::filesystem::path& output, int width,
                                   int height, double frameRate, double duration) {
  loop_ = &loop;
  output_ = output;
  if (Status made = first_.createFile(loop, output, width, height, frameRate, duration); !made) {
    return made;
  }
  Status copy = second_.createFile(loop, copyPath_(output), width, height, frameRate, duration);
  if (!copy) first_.discardFile([](Status) {}).ignoreFailure();
  return copy;
}

Status VideoWriterPair::saveFrame(std::shared_ptr<const Bitmap> frame,
                                  std::function<void(Status)> saved) {
  auto each = both(std::move(saved));
  if (Status handed = first_.saveFrame(frame, each); !handed) return handed;
  if (Status handed = second_.saveFrame(std::move(frame), each); !handed) {
    // The first writer's notice still comes; this one counts as the second.
    each(handed);
  }
  return {};
}

Status VideoWriterPair::closeFile(std::function<void(Status)> whenClosed) {
  const std::filesystem::path copy = copyPath_(output_);
  // The copy first: should it fail, the output is discarded rather than completed and undone.
  return second_.closeFile(
      lifetime_.guard([this, copy, whenClosed = std::move(whenClosed)](Status copied) {
        if (!copied) {
          first_.discardFile([whenClosed, copied](Status) { whenClosed(copied); }).ignoreFailure();
          return;
        }
        Status closing = first_.closeFile(lifetime_.guard([this, copy, whenClosed](Status closed) {
          if (closed) {
            whenClosed(closed);
          } else {
            undo(copy, closed, whenClosed);
          }
        }));
        if (!closing) undo(copy, closing, whenClosed);
      }));
}

void VideoWriterPair::undo(const std::filesystem::path& kept, Status failure,
                           std::function<void(Status)> done) {
  if (!cleaner_) cleaner_ = std::make_unique<Worker>();
  auto work = std::make_shared<BackgroundWork>(*loop_);
  cleaner_->run([&files = files_, kept, failure, done = std::move(done), work] {
    files.remove(kept).ignoreFailure();
    work->finish([done, failure] { done(failure); });
  });
}

Status VideoWriterPair::discardFile(std::function<void(Status)> whenGone) {
  auto each = both(std::move(whenGone));
  if (!first_.isOpen()) {
    each({});
  } else if (Status gone = first_.discardFile(each); !gone) {
    each(gone);
  }
  if (!second_.isOpen()) {
    each({});
  } else if (Status gone = second_.discardFile(each); !gone) {
    each(gone);
  }
  return {};
}

}  // namespace kadrel

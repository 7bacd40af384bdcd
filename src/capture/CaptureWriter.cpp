#include "capture/CaptureWriter.h"

#include "format/Png.h"
#include "format/PngTime.h"
#include "platform/Worker.h"

namespace kadrel {

CaptureWriter::CaptureWriter(EventLoop& loop, Files& files) : loop_(loop), files_(files) {}

CaptureWriter::~CaptureWriter() {
  worker_.reset();
}

void CaptureWriter::writeFrame(std::shared_ptr<const Bitmap> frame, std::filesystem::path file,
                               int compressionLevel, Done done) {
  submit(
      [this, frame = std::move(frame), file = std::move(file), compressionLevel]() mutable {
        std::string bytes = png::encode(*frame, compressionLevel);
        // Disk mode holds one frame bitmap at a time: it goes as soon as it is encoded.
        frame.reset();
        if (bytes.empty()) {
          return WriteOutcome{
              Status::failure("Cannot encode " + file.filename().string() + ": the frame is empty"),
              files_.freeSpace(file.parent_path())};
        }
        Status written = files_.write(file, bytes);
        return WriteOutcome{std::move(written), files_.freeSpace(file.parent_path()), bytes.size()};
      },
      std::move(done));
}

void CaptureWriter::measureFrame(std::shared_ptr<const Bitmap> frame, int compressionLevel,
                                 Done done) {
  submit(
      [frame = std::move(frame), compressionLevel] {
        const std::string bytes = png::encode(*frame, compressionLevel);
        if (bytes.empty()) return WriteOutcome{Status::failure("The frame is empty")};
        // A captured frame records when it was taken; its chunks are of one size at any time.
        const std::size_t timeBytes = frame->takenAt() ? 0 : png::timeChunks(FrameTime{}).size();
        return WriteOutcome{{}, 0, bytes.size() + timeBytes};
      },
      std::move(done));
}

void CaptureWriter::writeFile(std::filesystem::path file, std::string text, Done done) {
  submit(
      [this, file = std::move(file), text = std::move(text)] {
        Status written = files_.write(file, text);
        return WriteOutcome{std::move(written), files_.freeSpace(file.parent_path())};
      },
      std::move(done));
}

void CaptureWriter::remove(std::vector<std::filesystem::path> paths, Done done) {
  submit(
      [this, paths = std::move(paths)] {
        WriteOutcome outcome;
        for (const auto& path : paths) {
          Status removed = files_.remove(path);
          if (outcome.status.ok() && !removed.ok()) outcome.status = std::move(removed);
        }
        return outcome;
      },
      std::move(done));
}

void CaptureWriter::submit(std::function<WriteOutcome()> job, Done done) {
  if (!worker_) worker_ = std::make_unique<Worker>();
  auto work = std::make_shared<BackgroundWork>(loop_);
  worker_->run([job = std::move(job), work, done = lifetime_.guard(std::move(done))]() mutable {
    auto outcome = std::make_shared<WriteOutcome>(job());
    work->finish([done = std::move(done), outcome]() mutable { done(std::move(*outcome)); });
  });
}

}  // namespace kadrel

#include "video/StagedWriter.h"

#include "platform/Translation.h"

namespace kadrel {

struct StagedWriter::Output {
  std::filesystem::path target;
  std::filesystem::path partial;
  std::unique_ptr<Stage> stage;
  // The first failure; every later step gives it again.
  Status state;
};

StagedWriter::StagedWriter(Files& files) : files_(files) {}

StagedWriter::~StagedWriter() {
  if (!output_) return;
  worker_->run([&files = files_, output = std::move(output_)] { removeStaged(files, *output); });
}

void StagedWriter::removeStaged(Files& files, Output& output) {
  output.stage.reset();
  // A leftover partial is removed at the next start of the app.
  files.remove(output.partial).ignoreFailure();
}

Status StagedWriter::createFile(EventLoop& loop, const std::filesystem::path& output, int width,
                                int height, double frameRate, double /*duration*/) {
  if (output_) return Status::failure(tr("Another output of this writer is still open."));
  if (width <= 0 || height <= 0) return Status::failure(tr("The frames have no size."));
  if (!worker_) worker_ = std::make_unique<Worker>();
  loop_ = &loop;
  output_ = std::make_shared<Output>();
  output_->target = output;
  output_->partial = Files::partialPathOf(output);
  output_->stage = makeStage();
  worker_->run([&files = files_, output = output_, width, height, frameRate] {
    // What a killed render left under the partial name is no part of this one.
    files.remove(output->partial).ignoreFailure();
    output->state = output->stage->begin(output->partial, width, height, frameRate);
  });
  return {};
}

Status StagedWriter::saveFrame(std::shared_ptr<const Bitmap> frame,
                               std::function<void(Status)> saved) {
  if (!output_) return Status::failure(tr("No output is open."));
  auto work = std::make_shared<BackgroundWork>(*loop_);
  worker_->run([output = output_, frame = std::move(frame), saved = std::move(saved), work] {
    if (output->state) output->state = output->stage->add(*frame);
    work->finish([saved, result = output->state] { saved(result); });
  });
  return {};
}

Status StagedWriter::closeFile(std::function<void(Status)> whenClosed) {
  if (!output_) return Status::failure(tr("No output is open."));
  auto work = std::make_shared<BackgroundWork>(*loop_);
  worker_->run(
      [&files = files_, output = std::move(output_), whenClosed = std::move(whenClosed), work] {
        if (output->state) output->state = output->stage->complete();
        output->stage.reset();
        if (output->state) output->state = files.rename(output->partial, output->target);
        if (!output->state) removeStaged(files, *output);
        work->finish([whenClosed, result = output->state] { whenClosed(result); });
      });
  return {};
}

Status StagedWriter::discardFile(std::function<void(Status)> whenGone) {
  if (!output_) return Status::failure(tr("No output is open."));
  auto work = std::make_shared<BackgroundWork>(*loop_);
  worker_->run(
      [&files = files_, output = std::move(output_), whenGone = std::move(whenGone), work] {
        removeStaged(files, *output);
        work->finish([whenGone] { whenGone({}); });
      });
  return {};
}

}  // namespace kadrel

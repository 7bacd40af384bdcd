#include "cli/RenderJob.h"

namespace kadrel::cli {

namespace {

std::string sizeText(int width, int height) {
  return std::to_string(width) + " x " + std::to_string(height);
}

}  // namespace

RenderJob::RenderJob(Options options, Console& console)
    : options_(std::move(options)),
      console_(console),
      writer_(files_),
      pipeline_(loop_, files_, writer_) {
  writer_.setWorkerCount(options_.workers);
  writer_.setCompressionLevel(options_.level);
}

Status RenderJob::run() {
  // Refused before a frame is read: a rate or length the video cannot hold.
  if (Status timing = SimpleFlvWriter::checkTiming(options_.fps, options_.frames.size()); !timing) {
    return timing;
  }
  loop_.post([this] { pipeline_.renderFiles(options_.output, options_.frames, listener()); });
  loop_.run();
  return result_;
}

RenderPipeline::Listener RenderJob::listener() {
  RenderPipeline::Listener listener;
  listener.frameRate = [this] { return options_.fps; };
  listener.firstFrame = [this](const BitmapPtr& first) {
    width_ = first->width();
    height_ = first->height();
  };
  listener.sizeDiffers = [this](std::size_t number, const std::filesystem::path& file,
                                const Bitmap& frame) { warnOfSize(number, file, frame); };
  listener.frameSaved = [this](std::size_t number, const BitmapPtr&) { showProgress(number); };
  listener.finished = [this](Status result) { finish(std::move(result)); };
  return listener;
}

void RenderJob::warnOfSize(std::size_t number, const std::filesystem::path& file,
                           const Bitmap& frame) {
  if (console_.showProgress) console_.err << "\n";
  console_.err << "kadrel-cli render: warning: frame " << number << " (" << file.string() << ") is "
               << sizeText(frame.width(), frame.height()) << " pixels, not "
               << sizeText(width_, height_)
               << " like the first; it and every other frame of another size are padded with "
                  "black or cut to "
               << sizeText(width_, height_) << ".\n";
}

void RenderJob::showProgress(std::size_t number) {
  if (!console_.showProgress) return;
  console_.err << "\rFrame " << number << " of " << options_.frames.size() << std::flush;
  if (number == options_.frames.size()) console_.err << "\n";
}

void RenderJob::finish(Status status) {
  if (!status && console_.showProgress) console_.err << "\n";
  result_ = std::move(status);
  loop_.quit();
}

}  // namespace kadrel::cli

#include "cli/RenderJob.h"

#include "video/SimpleFlvWriter.h"

namespace kadrel::cli {

namespace {

std::string sizeText(int width, int height) {
  return std::to_string(width) + " x " + std::to_string(height);
}

}  // namespace

RenderJob::RenderJob(Options options, Console& console)
    : options_(std::move(options)), console_(console), decoder_(loop_) {}

Status RenderJob::run() {
  loop_.post([this] { decodeNext(); });
  loop_.run();
  return result_;
}

void RenderJob::decodeNext() {
  const auto& path = options_.frames[requested_++];
  decoder_.decodeFile(path, [this](DecodedImage image) { onDecoded(std::move(image)); });
}

void RenderJob::onDecoded(DecodedImage image) {
  if (failed_) return;
  const std::size_t number = ++decoded_;
  if (!image.bitmap) {
    return fail(Status::failure("Cannot read frame " + std::to_string(number) + " (" +
                                image.path.string() + "): " + image.error +
                                ". Check that it is a PNG file."));
  }
  const Status ready = number == 1 ? startVideo(*image.bitmap) : checkSize(*image.bitmap, number);
  if (!ready) return fail(ready);
  if (requested_ < options_.frames.size()) decodeNext();
  if (Status saved = SimpleFlvWriter::getInstance().saveFrame(*image.bitmap); !saved) {
    return fail(saved);
  }
  showProgress(number);
  if (number == options_.frames.size()) {
    SimpleFlvWriter::getInstance().closeFile([this](Status closed) {
      // A video that did not fully reach storage is of no use to anyone.
      if (!closed) {
        std::error_code ignored;
        std::filesystem::remove(options_.output, ignored);
      }
      finish(closed);
    });
  }
}

Status RenderJob::startVideo(const Bitmap& first) {
  width_ = first.width();
  height_ = first.height();
  const double duration = static_cast<double>(options_.frames.size()) / options_.fps;
  return SimpleFlvWriter::getInstance().createFile(loop_, options_.output, width_, height_,
                                                   options_.fps, duration);
}

Status RenderJob::checkSize(const Bitmap& frame, std::size_t number) const {
  if (frame.width() == width_ && frame.height() == height_) return {};
  return Status::failure(
      "Frame " + std::to_string(number) + " (" + options_.frames[number - 1].string() + ") is " +
      sizeText(frame.width(), frame.height()) + " pixels, but the frames " + "are " +
      sizeText(width_, height_) + " like the first one. Give frames of one size.");
}

void RenderJob::showProgress(std::size_t number) {
  if (!console_.showProgress) return;
  console_.err << "\rFrame " << number << " of " << options_.frames.size() << std::flush;
  if (number == options_.frames.size()) console_.err << "\n";
}

void RenderJob::finish(Status status) {
  result_ = std::move(status);
  loop_.quit();
}

void RenderJob::fail(Status status) {
  failed_ = true;
  if (console_.showProgress) console_.err << "\n";
  auto& writer = SimpleFlvWriter::getInstance();
  if (!writer.isOpen()) return finish(std::move(status));
  writer.discardFile([this, status](Status) { finish(status); });
}

}  // namespace kadrel::cli

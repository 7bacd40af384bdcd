#include "cli/RenderJob.h"

#include <algorithm>

#include "video/SimpleFlvWriter.h"
#include "video/WorkerPool.h"

namespace kadrel::cli {

namespace {

// Decoder threads: enough to keep every CPU busy while the writer waits for the next picture.
constexpr int maxDecoders = 8;
// Pictures decoded ahead per decoder: a slow frame does not leave the others idle.
constexpr std::size_t aheadPerDecoder = 2;

std::string sizeText(int width, int height) {
  return std::to_string(width) + " x " + std::to_string(height);
}

}  // namespace

RenderJob::RenderJob(Options options, Console& console)
    : options_(std::move(options)), console_(console) {
  const int decoders = std::clamp(WorkerPool::availableCpus(), 1, maxDecoders);
  for (int i = 0; i < decoders; ++i) decoders_.push_back(std::make_unique<PngDecoder>(loop_));
}

Status RenderJob::run() {
  loop_.post([this] { decodeAhead(); });
  loop_.run();
  return result_;
}

// Keeps the decoders fed, frame i always going to decoder i mod n so each works in order.
void RenderJob::decodeAhead() {
  const std::size_t window = decoders_.size() * aheadPerDecoder;
  while (requested_ < options_.frames.size() && requested_ - coded_ < window) {
    const std::size_t index = requested_++;
    decoders_[index % decoders_.size()]->decodeFile(
        options_.frames[index],
        [this, index](DecodedImage image) { onDecoded(index, std::move(image)); });
  }
}

void RenderJob::onDecoded(std::size_t index, DecodedImage image) {
  if (failed_) return;
  arrived_.emplace(index, std::move(image));
  for (auto next = arrived_.find(coded_); next != arrived_.end() && !failed_;
       next = arrived_.find(coded_)) {
    const DecodedImage picture = std::move(next->second);
    arrived_.erase(next);
    codeFrame(picture);
  }
}

void RenderJob::codeFrame(const DecodedImage& image) {
  const std::size_t number = ++coded_;
  if (!image.bitmap) {
    return fail(Status::failure("Cannot read frame " + std::to_string(number) + " (" +
                                image.path.string() + "): " + image.error +
                                ". Check that it is a PNG file."));
  }
  const Status ready = number == 1 ? startVideo(*image.bitmap) : checkSize(*image.bitmap, number);
  if (!ready) return fail(ready);
  decodeAhead();
  if (Status saved = SimpleFlvWriter::getInstance().saveFrame(*image.bitmap); !saved) {
    return fail(saved);
  }
  showProgress(number);
  if (number == options_.frames.size()) {
    SimpleFlvWriter::getInstance()
        .closeFile([this](Status closed) {
          // A video that did not fully reach storage is of no use to anyone.
          if (!closed) {
            std::error_code ignored;
            std::filesystem::remove(options_.output, ignored);
          }
          finish(closed);
        })
        .ignoreFailure();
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
  writer.discardFile([this, status](Status) { finish(status); }).ignoreFailure();
}

}  // namespace kadrel::cli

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
      workers_(WorkerPool::threadsForBudget(options_.workers)),
      writer_(files_, workers_),
      mp4Writer_(files_),
      sequenceWriter_(files_),
      pipeline_(loop_, files_, writer_, workers_) {
  writer_.setCompressionLevel(options_.level);
  H264Settings h264 = options_.h264;
  h264.threads = options_.workers;
  mp4Writer_.setSettings(h264);
  sequenceWriter_.setCompressionLevel(options_.level);
  if (options_.format == Format::Mp4) pipeline_.useWriter(mp4Writer_);
  if (options_.format == Format::PngSequence) pipeline_.useWriter(sequenceWriter_);
  pipeline_.useDeflicker(options_.deflickerWindow);
}

Status RenderJob::run() {
  // Refused before a frame is read: a rate or length the video cannot hold.
  if (options_.format == Format::Flv) {
    if (Status timing = SimpleFlvWriter::checkTiming(options_.fps, options_.frames.size());
        !timing) {
      return timing;
    }
  }
  if (!options_.stamp.empty()) {
    Result<TimeStamp> stamp = TimeStamp::make(options_.stamp, options_.stampCorner);
    if (!stamp) return stamp.status();
    if (Status font = TimeStamp::findFont(); !font) return font;
    pipeline_.useStamp(std::make_shared<const TimeStamp>(std::move(stamp).value()));
  }
  loop_.post([this] { render(); });
  loop_.run();
  return result_;
}

void RenderJob::render() {
  pipeline_.renderFiles(options_.output, options_.frames, listener());
}

RenderPipeline::Listener RenderJob::listener() {
  RenderPipeline::Listener listener;
  listener.frameRate = [this] { return options_.fps; };
  listener.firstFrame = [this](const BitmapPtr& first) { noteFirstFrame(*first); };
  listener.sizeDiffers = [this](std::size_t number, const std::filesystem::path& file,
                                const Bitmap& frame) { warnOfSize(number, file, frame); };
  listener.undated = [this](std::size_t number, const std::filesystem::path& file) {
    warnUndated(number, file);
  };
  listener.frameSaved = [this](std::size_t number, const BitmapPtr&) { showProgress(number); };
  listener.finished = [this](Status result) { finish(std::move(result)); };
  return listener;
}

void RenderJob::noteFirstFrame(const Bitmap& first) {
  width_ = first.width();
  height_ = first.height();
  const int codedWidth = VideoEncoder::codedSide(width_);
  const int codedHeight = VideoEncoder::codedSide(height_);
  if (options_.format != Format::Mp4 || (codedWidth == width_ && codedHeight == height_)) return;
  console_.out << "The frames are " << sizeText(width_, height_)
               << " pixels; H.264 needs even sides, so the video is "
               << sizeText(codedWidth, codedHeight) << " with a black edge of one pixel.\n";
}

void RenderJob::warnUndated(std::size_t number, const std::filesystem::path& file) {
  if (console_.showProgress) console_.err << "\n";
  console_.err << "kadrel-cli render: warning: frame " << number << " (" << file.string()
               << ") records no time it was taken; it and every other such frame are stamped "
                  "with the time its file was last changed.\n";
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

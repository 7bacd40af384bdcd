#include "video/SimpleFlvWriter.h"

#include <algorithm>
#include <cmath>
#include <sstream>
#include <vector>

#include "format/AmfWriter.h"
#include "platform/WorkerPool.h"
#include "video/AsyncFileStream.h"
#include "video/FlvFormat.h"
#include "video/ScreenVideoEncoder.h"

namespace kadrel {

namespace {

// The metadata's ECMA array always declares 7 entries, also when "duration" is left out.
constexpr std::uint32_t metadataDeclaredCount = 7;
constexpr std::string_view metadataName = "onMetaData";
constexpr std::string_view creatorText = "Kadrel SimpleFlvWriter " KADREL_VERSION_LABEL;
// Each tag travels with the PreviousTagSize before it; the header is filled in last.
constexpr std::size_t tagPrefix = flv::previousTagSizeBytes + flv::tagHeaderSize;

// Tiny big-endian writers.
void putByte(std::string& out, std::uint8_t value) {
  out.push_back(static_cast<char>(value));
}

void putUint16(std::string& out, std::uint32_t value) {
  putByte(out, value >> 8 & 0xFF);
  putByte(out, value & 0xFF);
}

void putUint24(std::string& out, std::uint32_t value) {
  putByte(out, value >> 16 & 0xFF);
  putUint16(out, value & 0xFFFF);
}

void putUint32(std::string& out, std::uint32_t value) {
  putUint16(out, value >> 16);
  putUint16(out, value & 0xFFFF);
}

void putTagHeader(std::string& out, std::uint8_t type, std::uint32_t dataSize,
                  std::uint32_t timestamp) {
  putByte(out, type);
  putUint24(out, dataSize);
  putUint24(out, timestamp & flv::timestampMask);
  putByte(out, 0);    // TimestampExtended
  putUint24(out, 0);  // StreamID
}

std::string startTag() {
  return std::string(tagPrefix, '\0');
}

// The Timestamp of video tag n: 1000 / rate * n ms, the division first, cut toward zero.
double frameTimestamp(double frameRate, std::uint64_t n) {
  return std::trunc(1000.0 / frameRate * static_cast<double>(n));
}

std::string numberText(double value) {
  std::ostringstream text;
  text << value;
  return text.str();
}

Status sizeProblem(int width, int height) {
  return Status::failure("Cannot make a " + std::to_string(width) + " x " + std::to_string(height) +
                         " video: width and height must be 1 to " +
                         std::to_string(flv::maxImageSize) + " pixels. Choose a smaller size.");
}

Status tooLong(std::uint64_t frames, double frameRate) {
  const std::string count = frames > 0 ? std::to_string(frames) + " frames" : "this length";
  return Status::failure("Cannot make a video of " + count + " at " + numberText(frameRate) +
                         " frames per second: its timestamps would pass " +
                         std::to_string(flv::timestampMask) +
                         " ms (about 4 hours 40 minutes), the most a video can hold. Use fewer "
                         "frames or a higher frame rate.");
}

Status notOpen() {
  return Status::failure("No video file is open: call createFile before writing frames.");
}

}  // namespace

// What the coder thread keeps of the open file; it alone touches it once the file started.
struct SimpleFlvWriter::Video {
  std::filesystem::path file;
  std::unique_ptr<AsyncFileStream> stream;
  std::unique_ptr<ScreenVideoEncoder> encoder;
  std::uint32_t previousTagSize = 0;
  // A frame the format cannot hold: the file is of no use any more.
  Status refused;
};

std::string_view SimpleFlvWriter::creator() {
  return creatorText;
}

Status SimpleFlvWriter::checkTiming(double frameRate, std::size_t frames) {
  if (!(frameRate >= kMinFrameRate && frameRate <= kMaxFrameRate)) {
    return Status::failure("Cannot make a video at " + numberText(frameRate) +
                           " frames per second: choose a frame rate from 0.1 to 1000.");
  }
  if (frames > 0 && frameTimestamp(frameRate, frames - 1) > flv::timestampMask) {
    return tooLong(frames, frameRate);
  }
  return {};
}

SimpleFlvWriter::SimpleFlvWriter(Files& files, WorkerPool& workers)
    : files_(files), workers_(workers), maxBytesInFlight_(AsyncFileStream::kMaxBytesInFlight) {}

SimpleFlvWriter::~SimpleFlvWriter() {
  if (video_) discardFile({}).ignoreFailure();
  coder_.reset();
  fileWriter_.reset();
}

void SimpleFlvWriter::setCompressionLevel(int level) {
  compressionLevel_ = std::clamp(level, 0, 9);
}

std::size_t SimpleFlvWriter::bytesInFlight() const {
  return video_ ? video_->stream->bytesInFlight() : 0;
}

// --- the file lifecycle: open, write, close ---

Status SimpleFlvWriter::createFile(EventLoop& loop, const std::filesystem::path& file, int width,
                                   int height, double frameRate, double duration) {
  if (video_) {
    return Status::failure("Cannot create " + file.string() + ": the video " +
                           video_->file.string() + " is still open. Close it first.");
  }
  if (width < 1 || height < 1 || width > flv::maxImageSize || height > flv::maxImageSize) {
    return sizeProblem(width, height);
  }
  if (Status rate = checkTiming(frameRate, 0); !rate) return rate;
  const double frames = duration > 0 ? std::round(duration * frameRate) : 0;
  // Checked as a double first: a huge or endless duration has no frame count.
  if (!(frames <= flv::timestampMask * kMaxFrameRate)) return tooLong(0, frameRate);
  if (Status timing = checkTiming(frameRate, static_cast<std::size_t>(frames)); !timing) {
    return timing;
  }
  if (!fileWriter_) fileWriter_ = std::make_unique<Worker>();
  if (!coder_) coder_ = std::make_unique<Worker>();

  auto video = std::make_shared<Video>();
  video->file = file;
  video->stream = std::make_unique<AsyncFileStream>(*fileWriter_, loop, files_, maxBytesInFlight_);
  video->encoder = std::make_unique<ScreenVideoEncoder>(width, height, compressionLevel_, workers_);
  video->stream->open(file);
  loop_ = &loop;
  frameRate_ = frameRate;
  duration_ = duration > 0 ? duration : 0;
  iteration_ = 0;
  // Nothing of this file is on the coder thread yet, and a new stream has room for these bytes.
  writeHeader(*video);
  writeMetadata(*video);
  video_ = std::move(video);
  return {};
}

Status SimpleFlvWriter::saveFrame(std::shared_ptr<const Bitmap> frame,
                                  std::function<void(Status)> saved) {
  if (!video_) return notOpen();
  const double timestamp = frameTimestamp(frameRate_, iteration_);
  if (timestamp > flv::timestampMask) return tooLong(iteration_ + 1, frameRate_);
  ++iteration_;
  auto work = std::make_shared<BackgroundWork>(*loop_);
  coder_->run([video = video_, frame = std::move(frame),
               stamp = static_cast<std::uint32_t>(timestamp), work,
               saved = std::move(saved)]() mutable {
    if (video->refused.ok() && video->stream->failure().ok()) codeFrame(*video, *frame, stamp);
    // The picture is of no more use here; let it go before the loop hears of it.
    frame.reset();
    Status result = video->refused.ok() ? video->stream->failure() : video->refused;
    work->finish([saved = std::move(saved), result = std::move(result)] {
      if (saved) saved(result);
    });
  });
  return {};
}

Status SimpleFlvWriter::closeFile(std::function<void(Status)> whenClosed) {
  if (!video_) return notOpen();
  finishFile(std::move(whenClosed), true);
  return {};
}

Status SimpleFlvWriter::discardFile(std::function<void(Status)> whenGone) {
  if (!video_) return notOpen();
  finishFile(std::move(whenGone), false);
  return {};
}

void SimpleFlvWriter::finishFile(std::function<void(Status)> done, bool keep) {
  auto work = std::make_shared<BackgroundWork>(*loop_);
  coder_->run([video = std::move(video_), work, done = std::move(done), keep]() mutable {
    if (keep && video->refused.ok()) {
      std::string last;
      putUint32(last, video->previousTagSize);
      video->stream->write(std::move(last));
      video->stream->close(std::move(*work), std::move(done));
      return;
    }
    // A refused frame left a file of no use: drop it and say why.
    auto report = [done = std::move(done), refused = video->refused, keep](Status gone) {
      if (done) done(keep ? refused : gone);
    };
    video->stream->discard(std::move(*work), std::move(report));
  });
}

// Codes frame into a tag and hands it over; waits while the file writer is too far behind.
void SimpleFlvWriter::codeFrame(Video& video, const Bitmap& frame, std::uint32_t timestamp) {
  std::string tag = video.stream->spareBuffer();
  tag.assign(tagPrefix, '\0');
  video.encoder->encode(frame, tag);
  if (tag.size() - tagPrefix > flv::maxDataSize) {
    video.refused = Status::failure("Cannot store this frame of " + video.file.string() +
                                    ": it codes to more than 16 MB. Use a smaller picture size.");
    return;
  }
  writeTag(video, flv::videoTag, timestamp, std::move(tag));
}

void SimpleFlvWriter::writeHeader(Video& video) const {
  std::string header(flv::signature, sizeof flv::signature);
  putByte(header, flv::version);
  putByte(header, flv::videoPresent);
  putUint32(header, flv::headerSize);
  video.stream->write(std::move(header));
}

void SimpleFlvWriter::writeMetadata(Video& video) const {
  std::vector<AmfValue::Member> entries;
  if (duration_ > 0) entries.push_back({"duration", AmfValue::number(duration_)});
  entries.push_back({"width", AmfValue::number(video.encoder->width())});
  entries.push_back({"height", AmfValue::number(video.encoder->height())});
  entries.push_back({"framerate", AmfValue::number(frameRate_)});
  entries.push_back({"videocodecid", AmfValue::number(flv::screenVideoCodec)});
  entries.push_back({"canSeekToEnd", AmfValue::boolean(true)});
  entries.push_back({"metadatacreator", AmfValue::string(std::string(creatorText))});
  AmfWriter amf;
  amf.value(AmfValue::string(std::string(metadataName)));
  amf.ecmaArray(entries, metadataDeclaredCount);
  writeTag(video, flv::scriptTag, 0, startTag() + amf.bytes());
}

// Fills in the PreviousTagSize and the header reserved at the front of tag, then hands it over.
void SimpleFlvWriter::writeTag(Video& video, std::uint8_t type, std::uint32_t timestamp,
                               std::string tag) {
  const auto dataSize = static_cast<std::uint32_t>(tag.size() - tagPrefix);
  std::string prefix;
  putUint32(prefix, video.previousTagSize);
  putTagHeader(prefix, type, dataSize, timestamp);
  tag.replace(0, tagPrefix, prefix);
  video.previousTagSize = flv::tagHeaderSize + dataSize;
  video.stream->write(std::move(tag));
}

}  // namespace kadrel

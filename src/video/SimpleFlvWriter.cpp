#include "video/SimpleFlvWriter.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "video/AsyncFileStream.h"
#include "video/FlvFormat.h"
#include "video/ScreenVideoEncoder.h"
#include "video/WorkerPool.h"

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

void putDouble(std::string& out, double value) {
  const auto bits = std::bit_cast<std::uint64_t>(value);
  putUint32(out, static_cast<std::uint32_t>(bits >> 32));
  putUint32(out, static_cast<std::uint32_t>(bits));
}

// AMF0: a string without its type marker, as in array entry names.
void putAmfString(std::string& out, std::string_view text) {
  putUint16(out, static_cast<std::uint32_t>(text.size()));
  out.append(text);
}

void putAmfNumberEntry(std::string& out, std::string_view name, double value) {
  putAmfString(out, name);
  putByte(out, flv::amfNumber);
  putDouble(out, value);
}

void putAmfBooleanEntry(std::string& out, std::string_view name, bool value) {
  putAmfString(out, name);
  putByte(out, flv::amfBoolean);
  putByte(out, value ? 1 : 0);
}

void putAmfStringEntry(std::string& out, std::string_view name, std::string_view value) {
  putAmfString(out, name);
  putByte(out, flv::amfString);
  putAmfString(out, value);
}

void putAmfArrayEnd(std::string& out) {
  putUint16(out, 0);
  putByte(out, flv::amfObjectEnd);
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
std::uint32_t frameTimestamp(double frameRate, std::uint32_t n) {
  return static_cast<std::uint32_t>(static_cast<std::uint64_t>(1000.0 / frameRate * n));
}

Status sizeProblem(int width, int height) {
  return Status::failure("Cannot make a " + std::to_string(width) + " x " + std::to_string(height) +
                         " video: width and height must be 1 to " +
                         std::to_string(flv::maxImageSize) + " pixels. Choose a smaller size.");
}

Status notOpen() {
  return Status::failure("No video file is open: call createFile before writing frames.");
}

}  // namespace

SimpleFlvWriter& SimpleFlvWriter::getInstance() {
  static SimpleFlvWriter writer;
  return writer;
}

std::string_view SimpleFlvWriter::creator() {
  return creatorText;
}

SimpleFlvWriter::SimpleFlvWriter() = default;
SimpleFlvWriter::~SimpleFlvWriter() = default;

void SimpleFlvWriter::setCompressionLevel(int level) {
  compressionLevel_ = std::clamp(level, 0, 9);
}

void SimpleFlvWriter::setWorkerCount(int workers) {
  workers_ = std::max(workers, 0);
}

int SimpleFlvWriter::workerCount() const {
  return workers_ > 0 ? workers_ : WorkerPool::availableCpus();
}

// --- the file lifecycle: open, write, close ---

Status SimpleFlvWriter::createFile(EventLoop& loop, const std::filesystem::path& file, int width,
                                   int height, double frameRate, double duration) {
  if (stream_) {
    return Status::failure("Cannot create " + file.string() + ": the video " + file_.string() +
                           " is still open. Close it first.");
  }
  if (width < 1 || height < 1 || width > flv::maxImageSize || height > flv::maxImageSize) {
    return sizeProblem(width, height);
  }
  if (!(frameRate > 0) || !std::isfinite(frameRate)) {
    return Status::failure("Cannot make a video at " + std::to_string(frameRate) +
                           " frames per second: choose a frame rate above 0.");
  }
  auto stream = std::make_unique<AsyncFileStream>(writerThread_, loop);
  if (Status opened = stream->open(file); !opened) return opened;

  frameWidth_ = width;
  frameHeight_ = height;
  frameRate_ = frameRate;
  duration_ = duration > 0 ? duration : 0;
  file_ = file;
  previousTagSize_ = 0;
  iteration_ = 0;
  stream_ = std::move(stream);
  prepareCoder();
  writeHeader();
  writeMetadata();
  return {};
}

Status SimpleFlvWriter::saveFrame(const Bitmap& frame) {
  if (Status open = checkOpen(); !open) return open;
  std::string tag = startTag();
  encoder_->encode(frame, tag);
  if (tag.size() - tagPrefix > flv::maxDataSize) {
    return Status::failure("Cannot store this frame of " + file_.string() +
                           ": it codes to more than 16 MB. Use a smaller picture size.");
  }
  writeTag(flv::videoTag, frameTimestamp(frameRate_, iteration_), std::move(tag));
  ++iteration_;
  return stream_->failure();
}

Status SimpleFlvWriter::closeFile(std::function<void(Status)> whenClosed) {
  if (!stream_) return notOpen();
  std::string last;
  putUint32(last, previousTagSize_);
  stream_->write(std::move(last));
  stream_->close(std::move(whenClosed));
  stream_.reset();
  return {};
}

Status SimpleFlvWriter::discardFile(std::function<void(Status)> whenGone) {
  if (!stream_) return notOpen();
  stream_->discard(std::move(whenGone));
  stream_.reset();
  return {};
}

Status SimpleFlvWriter::checkOpen() const {
  if (!stream_) return notOpen();
  return {};
}

void SimpleFlvWriter::prepareCoder() {
  encoder_.reset();
  const int workers = workerCount();
  if (!pool_ || pool_->size() != workers) pool_ = std::make_unique<WorkerPool>(workers);
  encoder_ =
      std::make_unique<ScreenVideoEncoder>(frameWidth_, frameHeight_, compressionLevel_, *pool_);
}

void SimpleFlvWriter::writeHeader() {
  std::string header(flv::signature, sizeof flv::signature);
  putByte(header, flv::version);
  putByte(header, flv::videoPresent);
  putUint32(header, flv::headerSize);
  stream_->write(std::move(header));
}

void SimpleFlvWriter::writeMetadata() {
  std::string tag = startTag();
  putByte(tag, flv::amfString);
  putAmfString(tag, metadataName);
  putByte(tag, flv::amfEcmaArray);
  putUint32(tag, metadataDeclaredCount);
  if (duration_ > 0) putAmfNumberEntry(tag, "duration", duration_);
  putAmfNumberEntry(tag, "width", frameWidth_);
  putAmfNumberEntry(tag, "height", frameHeight_);
  putAmfNumberEntry(tag, "framerate", frameRate_);
  putAmfNumberEntry(tag, "videocodecid", flv::screenVideoCodec);
  putAmfBooleanEntry(tag, "canSeekToEnd", true);
  putAmfStringEntry(tag, "metadatacreator", creatorText);
  putAmfArrayEnd(tag);
  writeTag(flv::scriptTag, 0, std::move(tag));
}

// Fills in the PreviousTagSize and the header reserved at the front of tag, then hands it over.
void SimpleFlvWriter::writeTag(std::uint8_t type, std::uint32_t timestamp, std::string tag) {
  const auto dataSize = static_cast<std::uint32_t>(tag.size() - tagPrefix);
  std::string prefix;
  putUint32(prefix, previousTagSize_);
  putTagHeader(prefix, type, dataSize, timestamp);
  tag.replace(0, tagPrefix, prefix);
  previousTagSize_ = flv::tagHeaderSize + dataSize;
  stream_->write(std::move(tag));
}

}  // namespace kadrel

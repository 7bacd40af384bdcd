#include "video/FlvReader.h"

#include <cmath>
#include <cstring>
#include <sstream>

#include "format/AmfMarkers.h"
#include "format/AmfReader.h"
#include "video/FlvFormat.h"

namespace kadrel {

namespace {

// Big-endian reading from a byte view that tracks its position; a read past the end fails.
class Bytes {
 public:
  explicit Bytes(std::string_view data) : data_(data) {}

  bool atEnd() const { return position_ == data_.size(); }

  std::optional<std::uint32_t> uint(int size) {
    if (!has(size)) return std::nullopt;
    std::uint32_t value = 0;
    for (int i = 0; i < size; ++i)
      value = value << 8 | static_cast<std::uint8_t>(data_[position_++]);
    return value;
  }

  std::optional<std::string_view> take(std::size_t size) {
    if (!has(size)) return std::nullopt;
    auto view = data_.substr(position_, size);
    position_ += size;
    return view;
  }

 private:
  bool has(std::size_t size) const { return data_.size() - position_ >= size; }

  std::string_view data_;
  std::size_t position_ = 0;
};

// A picture dimension from the metadata; nonsense values count as unknown.
int dimension(double value) {
  return value >= 0 && value <= 0xFFFF ? static_cast<int>(value) : 0;
}

std::uint32_t bigEndian(const unsigned char* bytes, int size) {
  std::uint32_t value = 0;
  for (int i = 0; i < size; ++i) value = value << 8 | bytes[i];
  return value;
}

// Our metadata holds numbers, booleans and texts only.
bool readEntry(const AmfValue::Member& entry, FlvMetadata& metadata) {
  const AmfValue& value = entry.value;
  if (value.is(AmfValue::Kind::Number)) {
    metadata.numbers[entry.name] = value.asNumber();
  } else if (value.is(AmfValue::Kind::Boolean)) {
    metadata.booleans[entry.name] = value.asBoolean();
  } else if (value.is(AmfValue::Kind::String)) {
    metadata.strings[entry.name] = value.asString();
  } else {
    return false;
  }
  metadata.names.push_back(entry.name);
  return true;
}

// Sizes, rates and times are never negative, infinite or NaN; such a value is damage, not a
// figure to show.
Status checkNumbers(const std::map<std::string, double>& numbers) {
  for (const auto& [name, value] : numbers) {
    if (std::isfinite(value) && value >= 0) continue;
    std::ostringstream text;
    text << "Damaged metadata: " << name << " is " << value;
    return Status::failure(text.str());
  }
  return {};
}

}  // namespace

bool FlvReader::readExactly(char* out, std::size_t size) {
  in_.read(out, static_cast<std::streamsize>(size));
  const auto got = static_cast<std::size_t>(in_.gcount());
  offset_ += got;
  return got == size;
}

std::nullopt_t FlvReader::fail(const std::string& what, std::uint64_t at) {
  if (status_.ok()) status_ = Status::failure(what + " at byte " + std::to_string(at));
  return std::nullopt;
}

Status FlvReader::readHeader() {
  const std::uint64_t start = offset_;
  unsigned char header[flv::headerSize];
  const bool whole = readExactly(reinterpret_cast<char*>(header), sizeof header);
  if (offset_ - start < sizeof flv::signature ||
      std::memcmp(header, flv::signature, sizeof flv::signature) != 0) {
    fail("Not an FLV file: no FLV header", start);
    return status_;
  }
  if (!whole) {
    fail("The file is cut short inside the FLV header", offset_);
    return status_;
  }
  if (header[3] != flv::version)
    fail("Unknown FLV version " + std::to_string(header[3]), start + 3);
  const std::uint32_t dataOffset = bigEndian(header + 5, 4);
  if (dataOffset != flv::headerSize)
    fail("Unexpected FLV header size " + std::to_string(dataOffset), start + 5);
  return status_;
}

std::optional<FlvTag> FlvReader::next() {
  if (!status_.ok()) return std::nullopt;
  const std::uint64_t fieldStart = offset_;
  unsigned char sizeField[flv::previousTagSizeBytes];
  if (!readExactly(reinterpret_cast<char*>(sizeField), sizeof sizeField)) {
    return fail("The file is cut short: PreviousTagSize missing", offset_);
  }
  const std::uint32_t stored = bigEndian(sizeField, 4);
  if (stored != previousTagSize_) {
    return fail("Damaged file: PreviousTagSize " + std::to_string(stored) + ", the tag was " +
                    std::to_string(previousTagSize_) + " bytes",
                fieldStart);
  }
  FlvTag tag;
  tag.offset = offset_;
  unsigned char header[flv::tagHeaderSize];
  in_.read(reinterpret_cast<char*>(header), sizeof header);
  const auto got = static_cast<std::size_t>(in_.gcount());
  offset_ += got;
  if (got == 0) return std::nullopt;  // the closing PreviousTagSize was the last field
  if (got != sizeof header) return fail("The file is cut short inside a tag header", offset_);
  tag.type = header[0];
  const std::uint32_t dataSize = bigEndian(header + 1, 3);
  tag.timestamp = bigEndian(header + 4, 3) | static_cast<std::uint32_t>(header[7]) << 24;
  tag.data.resize(dataSize);
  if (!readExactly(tag.data.data(), dataSize))
    return fail("The file is cut short inside a tag", offset_);
  previousTagSize_ = flv::tagHeaderSize + dataSize;
  return tag;
}

std::optional<FlvMetadata> FlvReader::parseMetadata(std::string_view data) {
  AmfReader amf(data);
  if (amf.u8() != amf0::kString || amf.shortString() != "onMetaData") return std::nullopt;
  AmfReader::EcmaArray array = amf.ecmaArray();
  if (amf.failed() || amf.remaining() != 0) return std::nullopt;
  FlvMetadata metadata;
  metadata.declaredCount = array.declaredCount;
  for (const AmfValue::Member& entry : array.members) {
    if (!readEntry(entry, metadata)) return std::nullopt;
  }
  return metadata;
}

std::optional<ScreenVideoFrame> FlvReader::parseScreenVideo(std::string_view data) {
  Bytes bytes(data);
  auto kind = bytes.uint(1);
  auto horizontal = bytes.uint(2);
  auto vertical = bytes.uint(2);
  if (!kind || !horizontal || !vertical) return std::nullopt;
  ScreenVideoFrame frame;
  frame.frameType = static_cast<int>(*kind >> 4);
  frame.codec = static_cast<int>(*kind & 0x0F);
  frame.blockWidth = static_cast<int>((*horizontal >> 12) + 1) * 16;
  frame.width = static_cast<int>(*horizontal & 0x0FFF);
  frame.blockHeight = static_cast<int>((*vertical >> 12) + 1) * 16;
  frame.height = static_cast<int>(*vertical & 0x0FFF);
  if (frame.codec != flv::screenVideoCodec) return std::nullopt;
  frame.columns = (frame.width + frame.blockWidth - 1) / frame.blockWidth;
  frame.rows = (frame.height + frame.blockHeight - 1) / frame.blockHeight;
  for (int i = 0; i < frame.columns * frame.rows; ++i) {
    auto size = bytes.uint(2);
    if (!size) return std::nullopt;
    auto block = bytes.take(*size);
    if (!block) return std::nullopt;
    frame.blocks.push_back(*block);
  }
  if (!bytes.atEnd()) return std::nullopt;
  return frame;
}

FlvSummary FlvReader::summarize(std::istream& in) {
  FlvSummary summary;
  FlvReader reader(in);
  if (Status header = reader.readHeader(); !header) {
    summary.status = header;
    return summary;
  }
  std::optional<FlvMetadata> metadata;
  while (auto tag = reader.next()) {
    if (tag->type == flv::scriptTag && !metadata) {
      metadata = parseMetadata(tag->data);
    } else if (tag->type == flv::videoTag) {
      auto frame = parseScreenVideo(tag->data);
      if (!frame) {
        summary.status = Status::failure("Frame " + std::to_string(summary.frameCount + 1) +
                                         " is not a readable Screen Video frame");
        return summary;
      }
      summary.width = frame->width;
      summary.height = frame->height;
      ++summary.frameCount;
    }
  }
  if (!reader.status()) {
    summary.status = reader.status();
    return summary;
  }
  if (!metadata) {
    summary.status = Status::failure("The file holds no readable video metadata");
    return summary;
  }
  auto& numbers = metadata->numbers;
  if (Status sound = checkNumbers(numbers); !sound) {
    summary.status = sound;
    return summary;
  }
  summary.frameRate = numbers["framerate"];
  if (summary.frameCount == 0) {
    summary.width = dimension(numbers["width"]);
    summary.height = dimension(numbers["height"]);
  }
  if (auto duration = numbers.find("duration"); duration != numbers.end()) {
    summary.duration = duration->second;
    summary.durationInMetadata = true;
  }
  summary.creator = metadata->strings["metadatacreator"];
  if (!summary.durationInMetadata && summary.frameRate > 0) {
    summary.duration = summary.frameCount / summary.frameRate;
  }
  return summary;
}

}  // namespace kadrel

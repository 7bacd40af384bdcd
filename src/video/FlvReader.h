#pragma once

#include <cstdint>
#include <istream>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "format/Status.h"

namespace kadrel {

// One tag as stored: its header fields and its data.
struct FlvTag {
  std::uint8_t type = 0;
  std::uint32_t timestamp = 0;
  std::uint64_t offset = 0;  // of the tag header in the file
  std::string data;
};

// The onMetaData script tag: an AMF0 ECMA array of numbers, booleans and strings.
struct FlvMetadata {
  std::uint32_t declaredCount = 0;
  std::vector<std::string> names;  // in file order
  std::map<std::string, double> numbers;
  std::map<std::string, bool> booleans;
  std::map<std::string, std::string> strings;
};

// The header of a Screen Video frame and its blocks, bottom row first.
struct ScreenVideoFrame {
  int frameType = 0;
  int codec = 0;
  int blockWidth = 0;
  int blockHeight = 0;
  int width = 0;
  int height = 0;
  int columns = 0;
  int rows = 0;
  std::vector<std::string_view> blocks;  // the compressed bytes, views into the tag data
};

// What `kadrel-cli info` shows of a file.
struct FlvSummary {
  Status status;
  int width = 0;
  int height = 0;
  double frameRate = 0;
  std::uint32_t frameCount = 0;
  double duration = 0;
  bool durationInMetadata = false;
  std::string creator;
};

// Reads an FLV file tag by tag from a stream, checking the container as it goes: the header,
// every PreviousTagSize against the tag before it, and the lengths. Bad or cut input ends the
// reading with a Status naming the fault and its offset; nothing is trusted beyond the bytes.
class FlvReader {
 public:
  explicit FlvReader(std::istream& in) : in_(in) {}

  Status readHeader();
  // The next tag; nothing at the end of the file (the closing PreviousTagSize read) or on a
  // fault (then status() tells which).
  std::optional<FlvTag> next();
  const Status& status() const { return status_; }
  // The last PreviousTagSize of the file, once next() has reached the end.
  std::uint32_t closingTagSize() const { return previousTagSize_; }

  static std::optional<FlvMetadata> parseMetadata(std::string_view data);
  static std::optional<ScreenVideoFrame> parseScreenVideo(std::string_view data);
  // Reads a whole file for its picture size, rate, frame count and duration.
  static FlvSummary summarize(std::istream& in);

 private:
  bool readExactly(char* out, std::size_t size);
  // Records the first fault, naming the byte where the faulty field starts or the file ends.
  std::nullopt_t fail(const std::string& what, std::uint64_t at);

  std::istream& in_;
  Status status_;
  std::uint64_t offset_ = 0;
  std::uint32_t previousTagSize_ = 0;
};

}  // namespace kadrel

/*
 * Finds the first video track of an MP4 by walking its nested boxes, and takes the picture size,
 * length and frame count from fixed places inside them. The stream is read only as far as the
 * index, which is loaded whole into one string; the later lookups return views into that string,
 * so it must outlive them. A lookup yields nothing when a box is absent or its size does not fit,
 * and the reader turns that into a failed summary with a reason.
 */
#include "cli/Mp4Summary.h"

#include <optional>
#include <string>
#include <string_view>

#include "platform/Translation.h"

namespace kadrel::cli {

namespace {

// Boxes larger than this are not read into memory: only the index (moov) is, and it is small.
constexpr std::uint64_t kMostIndexBytes = 64 * 1024 * 1024;

// The caller must make sure that at + count stays inside bytes and that count is at most 8. The
// bytes 00 00 01 02 give 258; the cast to unsigned char keeps a byte above 0x7F from being widened
// as a negative number.
std::uint64_t bigEndian(std::string_view bytes, std::size_t at, int count) {
  std::uint64_t value = 0;
  for (int i = 0; i < count; ++i) {
    value = value << 8 | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
  }
  return value;
}

struct Box {
  std::string_view type;
  std::string_view body;
};

// The box of that type among the boxes that fill bytes, or nothing.
std::optional<Box> child(std::string_view bytes, std::string_view type) {
  std::size_t at = 0;
  while (at + 8 <= bytes.size()) {
    std::uint64_t size = bigEndian(bytes, at, 4);
    std::size_t header = 8;
    // A size of 1 says that the real size follows the type as 64 bits. With fewer than 16 bytes
    // left, the 1 stays as it is and is refused below as smaller than a header.
    if (size == 1 && at + 16 <= bytes.size()) {
      size = bigEndian(bytes, at + 8, 8);
      header = 16;
    } else if (size == 0) {
      size = bytes.size() - at;
    }
    // Keeps both substr calls inside bytes, and makes each round move forward by at least a
    // header, so the loop ends.
    if (size < header || size > bytes.size() - at) return std::nullopt;
    const Box box{bytes.substr(at + 4, 4), bytes.substr(at + header, size - header)};
    if (box.type == type) return box;
    at += size;
  }
  return std::nullopt;
}

// Starts from a nameless box around all the bytes, then looks for each type in the body of the box
// found before it.
std::optional<Box> path(std::string_view bytes, std::initializer_list<std::string_view> types) {
  std::optional<Box> box{Box{{}, bytes}};
  for (std::string_view type : types) {
    if (!box) return std::nullopt;
    box = child(box->body, type);
  }
  return box;
}

// Every "trak" box of the index, until one whose handler is video.
std::optional<std::string_view> videoTrack(std::string_view moov) {
  while (const auto track = child(moov, "trak")) {
    const auto handler = path(track->body, {"mdia", "hdlr"});
    if (handler && handler->body.size() >= 12 && handler->body.substr(8, 4) == "vide") {
      return track->body;
    }
    // child() finds only the first match, so the view is cut just behind this track before the
    // next search. A track body of 500 bytes that begins at offset 116 removes 616 bytes.
    const std::size_t consumed =
        static_cast<std::size_t>(track->body.data() - moov.data()) + track->body.size();
    moov.remove_prefix(consumed);
  }
  return std::nullopt;
}

Mp4Summary refused(const std::string& problem) {
  Mp4Summary summary;
  summary.status = Status::failure(problem);
  return summary;
}

// Reads the top-level boxes up to the index and returns the index's body.
std::optional<std::string> readIndex(std::istream& in) {
  char header[16];
  while (in.read(header, 8)) {
    const std::string_view view(header, 8);
    std::uint64_t size = bigEndian(view, 0, 4);
    std::uint64_t headerSize = 8;
    if (size == 1) {
      if (!in.read(header + 8, 8)) return std::nullopt;
      size = bigEndian(std::string_view(header, 16), 8, 8);
      headerSize = 16;
    }
    if (size < headerSize) return std::nullopt;
    const std::uint64_t bodySize = size - headerSize;
    if (view.substr(4, 4) == "moov") {
      if (bodySize > kMostIndexBytes) return std::nullopt;
      std::string body(bodySize, '\0');
      if (!in.read(body.data(), static_cast<std::streamsize>(bodySize))) return std::nullopt;
      return body;
    }
    // Other boxes, such as the media data, are skipped by seeking instead of being read.
    in.seekg(static_cast<std::streamoff>(bodySize), std::ios::cur);
  }
  return std::nullopt;
}

}  // namespace

bool Mp4Summary::startsAsMp4(std::istream& in) {
  char start[8] = {};
  in.read(start, sizeof start);
  const bool mp4 = in.gcount() == 8 && std::string_view(start + 4, 4) == "ftyp";
  // A stream shorter than 8 bytes is left in a failed state, in which seekg would do nothing.
  in.clear();
  in.seekg(0);
  return mp4;
}

Mp4Summary Mp4Summary::read(std::istream& in) {
  const std::optional<std::string> index = readIndex(in);
  if (!index) return refused(tr("it has no readable index (moov box)"));
  const auto track = videoTrack(*index);
  if (!track) return refused(tr("it holds no video track"));
  const auto tkhd = child(*track, "tkhd");
  const auto mdhd = path(*track, {"mdia", "mdhd"});
  const auto stsz = path(*track, {"mdia", "minf", "stbl", "stsz"});
  // These are the lengths of the short forms of the boxes; the fixed offsets read below rely on
  // them.
  if (!tkhd || !mdhd || !stsz || tkhd->body.size() < 84 || mdhd->body.size() < 24 ||
      stsz->body.size() < 12) {
    return refused(tr("its video track's index is cut short"));
  }
  Mp4Summary summary;
  // The track's size closes its header, as two 16.16 fixed-point numbers.
  const std::string_view size = tkhd->body.substr(tkhd->body.size() - 8);
  // The upper 16 bits are the whole pixels: 0x05000000 becomes 1280.
  summary.width = static_cast<int>(bigEndian(size, 0, 4) >> 16);
  summary.height = static_cast<int>(bigEndian(size, 4, 4) >> 16);
  const bool longTimes = mdhd->body[0] == 1;
  if (longTimes && mdhd->body.size() < 36)
    return refused(tr("its video track's index is cut short"));
  // Version 1 stores its times in 64 bits, which moves the later fields back. A duration of 1500
  // at a time scale of 600 is 2.5 seconds.
  const std::uint64_t timescale = bigEndian(mdhd->body, longTimes ? 20 : 12, 4);
  const std::uint64_t duration = bigEndian(mdhd->body, longTimes ? 24 : 16, longTimes ? 8 : 4);
  if (timescale == 0) return refused(tr("its video track has no time scale"));
  summary.durationSeconds = static_cast<double>(duration) / static_cast<double>(timescale);
  summary.frameCount = bigEndian(stsz->body, 8, 4);
  return summary;
}

}  // namespace kadrel::cli

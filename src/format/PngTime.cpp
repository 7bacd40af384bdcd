#include "format/PngTime.h"

#include <libdeflate.h>

#include <chrono>
#include <cstdint>
#include <cstring>

namespace kadrel::png {

namespace {

constexpr std::size_t kSignatureLength = 8;
constexpr std::size_t kChunkOverhead = 12;
constexpr std::string_view kTimeKeyword = "Creation Time";
constexpr std::size_t kTimeChunkLength = 7;
constexpr std::int64_t kDayMs = 24 * 60 * 60 * 1000;

std::uint32_t readU32(const unsigned char* p) {
  return static_cast<std::uint32_t>(p[0]) << 24 | static_cast<std::uint32_t>(p[1]) << 16 |
         static_cast<std::uint32_t>(p[2]) << 8 | p[3];
}

void appendU32(std::string& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>(value >> shift));
}

void appendChunk(std::string& out, std::string_view type, std::string_view data) {
  appendU32(out, static_cast<std::uint32_t>(data.size()));
  const std::size_t typeStart = out.size();
  out.append(type).append(data);
  appendU32(out, libdeflate_crc32(0, out.data() + typeStart, out.size() - typeStart));
}

std::string utcFields(std::int64_t epochMs) {
  const auto days = std::chrono::floor<std::chrono::days>(
      std::chrono::sys_time<std::chrono::milliseconds>(std::chrono::milliseconds(epochMs)));
  const std::int64_t secondsOfDay = (epochMs - days.time_since_epoch().count() * kDayMs) / 1000;
  const std::chrono::year_month_day date{days};
  const int year = static_cast<int>(date.year());
  return {static_cast<char>(year >> 8),
          static_cast<char>(year),
          static_cast<char>(static_cast<unsigned>(date.month())),
          static_cast<char>(static_cast<unsigned>(date.day())),
          static_cast<char>(secondsOfDay / 3600),
          static_cast<char>(secondsOfDay / 60 % 60),
          static_cast<char>(secondsOfDay % 60)};
}

std::optional<FrameTime> fromUtcFields(const unsigned char* p) {
  const std::chrono::year_month_day date{std::chrono::year(p[0] << 8 | p[1]),
                                         std::chrono::month(p[2]), std::chrono::day(p[3])};
  if (!date.ok() || p[4] > 23 || p[5] > 59 || p[6] > 60) return std::nullopt;
  const std::int64_t days = std::chrono::sys_days(date).time_since_epoch().count();
  return FrameTime{days * kDayMs + ((p[4] * 60 + p[5]) * 60 + p[6]) * 1000, 0};
}

}  // namespace

std::string timeChunks(const FrameTime& time) {
  std::string chunks;
  appendChunk(chunks, "tIME", utcFields(time.epochMs));
  std::string text(kTimeKeyword);
  text.push_back('\0');
  text += time.text();
  appendChunk(chunks, "tEXt", text);
  return chunks;
}

std::optional<FrameTime> readTime(std::string_view png) {
  const auto* p = reinterpret_cast<const unsigned char*>(png.data());
  std::optional<FrameTime> utc;
  for (std::size_t pos = kSignatureLength;
       png.size() >= kChunkOverhead && pos <= png.size() - kChunkOverhead;) {
    const std::uint32_t length = readU32(p + pos);
    if (length > png.size() - pos - kChunkOverhead) break;
    const std::string_view type = png.substr(pos + 4, 4);
    const std::string_view data = png.substr(pos + 8, length);
    const bool whole =
        libdeflate_crc32(0, p + pos + 4, length + 4) == readU32(p + pos + 8 + length);
    pos += kChunkOverhead + length;
    if (type == "IEND") break;
    if (type == "IDAT" || !whole) continue;
    if (type == "tIME" && length == kTimeChunkLength) {
      utc = fromUtcFields(reinterpret_cast<const unsigned char*>(data.data()));
    } else if (type == "tEXt" && data.size() > kTimeKeyword.size() &&
               data.substr(0, kTimeKeyword.size()) == kTimeKeyword &&
               data[kTimeKeyword.size()] == '\0') {
      if (auto time = FrameTime::parse(data.substr(kTimeKeyword.size() + 1))) return time;
    }
  }
  return utc;
}

}  // namespace kadrel::png

#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kadrel {

// When a frame was taken: the moment, and how far the camera's local clock was ahead of UTC
// then, so that the time reads as it did where the frame was taken, whatever zone reads it.
struct FrameTime {
  // Milliseconds since 1970-01-01 00:00 UTC.
  std::int64_t epochMs = 0;
  // Seconds the local clock was ahead of UTC (negative west of Greenwich).
  int offsetSeconds = 0;

  // The moment epochMs with the offset of the process's time zone at that moment.
  static FrameTime at(std::int64_t epochMs);
  // "2027-01-03T01:02:03.250+01:00" (RFC 3339), always of this length for years 0 to 9999.
  std::string text() const;
  // Reads what text() writes, also with "Z" for UTC and any number of fraction digits; nothing
  // for any other text.
  static std::optional<FrameTime> parse(std::string_view text);

  bool operator==(const FrameTime&) const = default;
};

}  // namespace kadrel

#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "format/FrameTime.h"

namespace kadrel::png {

// The time a frame was taken, kept in its PNG file in two standard chunks: tIME (UTC, to the
// second, which every PNG tool shows) and a tEXt "Creation Time" in RFC 3339 form with the
// local offset (and milliseconds), which is read first.

// The bytes of both chunks, ready to go between the header and the picture data.
std::string timeChunks(const FrameTime& time);
// The time kept in the PNG file bytes: the "Creation Time" text, else the tIME chunk as UTC;
// nothing when neither is there whole and readable.
std::optional<FrameTime> readTime(std::string_view png);

}  // namespace kadrel::png

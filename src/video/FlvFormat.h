#pragma once

#include <cstdint>

#include "format/PictureLimits.h"

namespace kadrel::flv {

// The FLV container (version 1) as far as our files use it: video only, Screen Video key frames.
inline constexpr char signature[3] = {'F', 'L', 'V'};
inline constexpr std::uint8_t version = 1;
inline constexpr std::uint8_t videoPresent = 0x01;
inline constexpr std::uint32_t headerSize = 9;
inline constexpr std::uint32_t tagHeaderSize = 11;
inline constexpr std::uint32_t previousTagSizeBytes = 4;
inline constexpr std::uint32_t maxDataSize = 0xFFFFFF;
inline constexpr std::uint32_t timestampMask = 0xFFFFFF;

inline constexpr std::uint8_t videoTag = 9;
inline constexpr std::uint8_t scriptTag = 18;

// Screen Video: frame type 1 (key frame) in the high nibble, codec 3 in the low one.
inline constexpr std::uint8_t screenVideoCodec = 3;
inline constexpr std::uint8_t keyFrame = 1;
inline constexpr int blockWidth = 32;
inline constexpr int blockHeight = 32;
inline constexpr int maxImageSize = kLargestPictureSide;
inline constexpr std::uint32_t videoHeaderSize = 5;

}  // namespace kadrel::flv

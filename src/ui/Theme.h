/*
 * Holds the colours, font name and sizes that screens can share as compile-time constants, so
 * changing a value here takes effect wherever it is used, after a rebuild.
 */
#pragma once

#include <cstdint>

namespace kadrel::theme {

// Colours (0xAARRGGBB for fills, 0xRRGGBB for text).
inline constexpr std::uint32_t kBackgroundTop = 0xFF1C2633;
inline constexpr std::uint32_t kBackgroundBottom = 0xFF0B1017;
inline constexpr std::uint32_t kBar = 0xFF222D3B;
inline constexpr std::uint32_t kBarLine = 0xFF33445A;
inline constexpr std::uint32_t kRow = 0xFF1E2835;
inline constexpr std::uint32_t kRowPressed = 0xFF2C3A4D;
inline constexpr std::uint32_t kRowLine = 0xFF2E3B4C;
inline constexpr std::uint32_t kAccent = 0xFFFF8A1E;
inline constexpr std::uint32_t kAccentPressed = 0xFFC9650A;
inline constexpr std::uint32_t kAccentSoft = 0xFF3A2A18;
inline constexpr std::uint32_t kSky = 0xFF3FA9F5;
inline constexpr std::uint32_t kDanger = 0xFFE0483E;
// From here on the colours have no alpha byte. Used as a Look fill, 0xE8ECF2 would read as
// 0x00E8ECF2, which is fully transparent.
inline constexpr std::uint32_t kText = 0xE8ECF2;
inline constexpr std::uint32_t kTextMuted = 0x8D99AB;
inline constexpr std::uint32_t kTextDark = 0x10151C;

inline constexpr const char* kFont = "Droid Sans";
inline constexpr double kTitleBarHeight = 90;
// Equal to kTitleBarHeight but set separately, so changing one does not change the other.
inline constexpr double kBackButtonSize = 90;
inline constexpr double kTitleSize = 26;
inline constexpr double kBodySize = 18;
inline constexpr double kSmallSize = 14;

}  // namespace kadrel::theme

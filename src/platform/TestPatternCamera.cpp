#include "platform/TestPatternCamera.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

namespace kadrel {

namespace {

constexpr std::array<std::uint32_t, 7> kBars = {0xFFC0C0C0, 0xFFC0C000, 0xFF00C0C0, 0xFF00C000,
                                                0xFFC000C0, 0xFFC00000, 0xFF0000C0};

// 3 x 5 digit glyphs, one bit per cell, rows from the top.
constexpr std::array<std::uint16_t, 11> kGlyphs = {0x7B6F, 0x2492, 0x73E7, 0x73CF, 0x5BC9, 0x79CF,
                                                   0x79EF, 0x7249, 0x7BEF, 0x7BCF, 0x0410};

void drawGlyph(Bitmap& bitmap, int glyph, int left, int top, int cell, std::uint32_t colour) {
  for (int row = 0; row < 5; ++row) {
    for (int column = 0; column < 3; ++column) {
      if (!(kGlyphs[glyph] >> (14 - row * 3 - column) & 1)) continue;
      for (int y = top + row * cell; y < top + (row + 1) * cell; ++y) {
        for (int x = left + column * cell; x < left + (column + 1) * cell; ++x) {
          if (x >= 0 && y >= 0 && x < bitmap.width() && y < bitmap.height()) {
            bitmap.setPixel(x, y, colour);
          }
        }
      }
    }
  }
}

void drawClock(Bitmap& bitmap, double nowMs) {
  const auto seconds = static_cast<long long>(nowMs / 1000);
  const std::string text =
      std::to_string(seconds / 3600 % 100 / 10) + std::to_string(seconds / 3600 % 10) + ":" +
      std::to_string(seconds / 60 % 60 / 10) + std::to_string(seconds / 60 % 10) + ":" +
      std::to_string(seconds % 60 / 10) + std::to_string(seconds % 10);
  const int cell = std::max(1, bitmap.height() / 60);
  int left = cell * 2;
  for (const char c : text) {
    drawGlyph(bitmap, c == ':' ? 10 : c - '0', left, cell * 2, cell, 0xFFFFFFFF);
    left += cell * 4;
  }
}

}  // namespace

Status TestPatternCamera::open(int width, int height, double framesPerSecond) {
  opened_ = true;
  modeWidth_ = width > 0 ? width : 720;
  return {};
}

BitmapPtr TestPatternCamera::grab(int width, int height) {
  if (!opened_ || width <= 0 || height <= 0) return nullptr;
  Bitmap bitmap(width, height, true);
  const double now = loop_.now();
  // Bars over a grey ramp: every row of a band is the same, so each band is drawn once and
  // copied down.
  const int barHeight = height * 2 / 3;
  std::uint32_t* bars = bitmap.row(0);
  for (int x = 0; x < width; ++x) {
    bars[x] = kBars[static_cast<std::size_t>(x) * kBars.size() / width];
  }
  for (int y = 1; y < barHeight; ++y) std::copy(bars, bars + width, bitmap.row(y));
  if (barHeight < height) {
    std::uint32_t* ramp = bitmap.row(barHeight);
    for (int x = 0; x < width; ++x) {
      const auto shade = static_cast<std::uint32_t>(255 * x / std::max(1, width - 1));
      ramp[x] = 0xFF000000u | shade << 16 | shade << 8 | shade;
    }
    for (int y = barHeight + 1; y < height; ++y) std::copy(ramp, ramp + width, bitmap.row(y));
  }
  // A sun that crosses the picture once a minute.
  const double phase = std::fmod(now / 60000.0, 1.0);
  const double cx = phase * width;
  const double cy = height * (0.55 - 0.35 * std::sin(phase * M_PI));
  const double radius = height / 8.0;
  const int top = std::max(0, static_cast<int>(cy - radius));
  const int bottom = std::min(height - 1, static_cast<int>(cy + radius) + 1);
  for (int y = top; y <= bottom; ++y) {
    const double dy = y - cy;
    if (dy * dy > radius * radius) continue;
    const double half = std::sqrt(radius * radius - dy * dy);
    const int left = std::max(0, static_cast<int>(std::ceil(cx - half)));
    const int right = std::min(width - 1, static_cast<int>(std::floor(cx + half)));
    std::uint32_t* row = bitmap.row(y);
    for (int x = left; x <= right; ++x) row[x] = 0xFFFFD23F;
  }
  drawClock(bitmap, now);
  return std::make_shared<const Bitmap>(std::move(bitmap));
}

}  // namespace kadrel

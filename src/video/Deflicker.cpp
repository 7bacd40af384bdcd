#include "video/Deflicker.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <numeric>

namespace kadrel {

namespace {

constexpr int kLevels = 256;
constexpr unsigned kTop = kLevels - 1;
// Relative luminance of linear sRGB primaries.
constexpr double kRed = 0.2126;
constexpr double kGreen = 0.7152;
constexpr double kBlue = 0.0722;
constexpr int kSampleStep = 2;

double toLinear(double encoded) {
  return encoded <= 0.04045 ? encoded / 12.92 : std::pow((encoded + 0.055) / 1.055, 2.4);
}

double toEncoded(double linear) {
  return linear <= 0.0031308 ? linear * 12.92 : 1.055 * std::pow(linear, 1 / 2.4) - 0.055;
}

const std::array<double, kLevels>& linearLevels() {
  static const std::array<double, kLevels> table = [] {
    std::array<double, kLevels> levels{};
    for (int level = 0; level < kLevels; ++level) levels[level] = toLinear(level / double{kTop});
    return levels;
  }();
  return table;
}

int channel(std::uint32_t pixel, int shift) {
  return static_cast<int>(pixel >> shift & 0xFF);
}

// Every other pixel of every other row: the same pixels in every frame, so the ratios of the
// frames' means, which are what the gains follow, stay as they are.
double sampledMeanLuminance(const Bitmap& frame) {
  const auto& linear = linearLevels();
  double sum = 0;
  std::size_t sampled = 0;
  for (int y = 0; y < frame.height(); y += kSampleStep) {
    const std::uint32_t* row = frame.row(y);
    for (int x = 0; x < frame.width(); x += kSampleStep) {
      const std::uint32_t pixel = row[x];
      sum += kRed * linear[channel(pixel, 16)] + kGreen * linear[channel(pixel, 8)] +
             kBlue * linear[channel(pixel, 0)];
      ++sampled;
    }
  }
  return sampled ? sum / static_cast<double>(sampled) : 0;
}

// Looks at every pixel: one missed would clip. Written so that the compiler makes vector code
// of it.
std::uint32_t brightestBelowTop(const Bitmap& frame) {
  std::uint32_t brightest = 0;
  for (const std::uint32_t pixel : frame.pixels()) {
    std::uint32_t r = pixel >> 16 & 0xFF;
    std::uint32_t g = pixel >> 8 & 0xFF;
    std::uint32_t b = pixel & 0xFF;
    r = r == kTop ? 0 : r;
    g = g == kTop ? 0 : g;
    b = b == kTop ? 0 : b;
    brightest = std::max(brightest, std::max(r, std::max(g, b)));
  }
  return brightest;
}

}  // namespace

FrameLight Deflicker::measure(const Bitmap& frame) {
  return {sampledMeanLuminance(frame), static_cast<int>(brightestBelowTop(frame))};
}

Deflicker::Deflicker(const std::vector<FrameLight>& frames, int window) {
  const std::size_t count = frames.size();
  const std::size_t span = std::clamp<std::size_t>(window, 1, std::max<std::size_t>(count, 1));
  std::vector<double> sums(count + 1, 0);
  for (std::size_t k = 0; k < count; ++k) sums[k + 1] = sums[k] + frames[k].meanLuminance;
  gains_.reserve(count);
  for (std::size_t k = 0; k < count; ++k) {
    const std::size_t first = std::min(k - std::min(k, span / 2), count - span);
    const double target = (sums[first + span] - sums[first]) / static_cast<double>(span);
    const FrameLight& light = frames[k];
    double gain = light.meanLuminance > 0 ? target / light.meanLuminance : 1;
    if (light.brightestUnclipped > 0) {
      // The brightest pixel below the top may rise to the last level that still rounds below it.
      const double ceiling = toLinear((kTop - 0.5) / kTop);
      gain = std::min(gain, std::max(1.0, ceiling / linearLevels()[light.brightestUnclipped]));
    }
    gains_.push_back(gain);
  }
}

void Deflicker::apply(std::size_t index, Bitmap& frame) const {
  const double scale = gain(index);
  const auto& linear = linearLevels();
  std::array<std::uint32_t, kLevels> mapped{};
  for (int level = 0; level < kLevels; ++level) {
    const double encoded = toEncoded(std::min(1.0, linear[level] * scale));
    mapped[level] = static_cast<std::uint32_t>(std::lround(encoded * kTop));
  }
  for (std::uint32_t& pixel : frame.pixels()) {
    pixel = (pixel & 0xFF000000) | mapped[channel(pixel, 16)] << 16 |
            mapped[channel(pixel, 8)] << 8 | mapped[channel(pixel, 0)];
  }
}

}  // namespace kadrel

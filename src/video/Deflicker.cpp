#include "video/Deflicker.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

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

// The share of each level of a channel in a pixel's luminance, in units of 2^-32: sums of them
// are exact, so they can be added in any order.
constexpr double kFixedOne = 4294967296.0;
using WeightedLevels = std::array<std::uint32_t, kLevels>;

WeightedLevels weighted(double weight) {
  WeightedLevels levels{};
  for (int level = 0; level < kLevels; ++level) {
    levels[level] =
        static_cast<std::uint32_t>(std::llround(weight * linearLevels()[level] * kFixedOne));
  }
  return levels;
}

// Every other pixel of every other row: the same pixels in every frame, so the ratios of the
// frames' means, which are what the gains follow, stay as they are.
double sampledMeanLuminance(const Bitmap& frame) {
  static const WeightedLevels red = weighted(kRed);
  static const WeightedLevels green = weighted(kGreen);
  static const WeightedLevels blue = weighted(kBlue);
  std::uint64_t sum = 0;
  std::size_t sampled = 0;
  for (int y = 0; y < frame.height(); y += kSampleStep) {
    const std::uint32_t* row = frame.row(y);
    for (int x = 0; x < frame.width(); x += kSampleStep) {
      const std::uint32_t pixel = row[x];
      sum += std::uint64_t{red[channel(pixel, 16)]} + green[channel(pixel, 8)] +
             blue[channel(pixel, 0)];
      ++sampled;
    }
  }
  return sampled ? static_cast<double>(sum) / kFixedOne / static_cast<double>(sampled) : 0;
}

// Looks at every pixel: one missed would clip. Sixteen channel bytes at a time, alpha masked
// out, each top level counting as 0.
std::uint32_t brightestBelowTop(const Bitmap& frame) {
  using Bytes = std::uint8_t __attribute__((vector_size(16)));
  constexpr std::size_t kPerVector = sizeof(Bytes) / sizeof(std::uint32_t);
  const std::uint32_t colours[kPerVector] = {0x00FFFFFF, 0x00FFFFFF, 0x00FFFFFF, 0x00FFFFFF};
  Bytes colourMask;
  std::memcpy(&colourMask, colours, sizeof colourMask);
  Bytes brightest{};
  const std::vector<std::uint32_t>& pixels = frame.pixels();
  std::size_t i = 0;
  for (; i + kPerVector <= pixels.size(); i += kPerVector) {
    Bytes levels;
    std::memcpy(&levels, &pixels[i], sizeof levels);
    levels &= colourMask;
    levels &= reinterpret_cast<Bytes>(levels != static_cast<std::uint8_t>(kTop));
    brightest = levels > brightest ? levels : brightest;
  }
  std::uint32_t result = 0;
  for (std::size_t b = 0; b < sizeof(Bytes); ++b)
    result = std::max<std::uint32_t>(result, brightest[b]);
  for (; i < pixels.size(); ++i) {
    for (int shift : {0, 8, 16}) {
      const auto level = static_cast<std::uint32_t>(channel(pixels[i], shift));
      if (level != kTop) result = std::max(result, level);
    }
  }
  return result;
}

}  // namespace

FrameLight Deflicker::measure(const Bitmap& frame) {
  return {sampledMeanLuminance(frame), static_cast<int>(brightestBelowTop(frame))};
}

Deflicker::Deflicker(std::size_t frames, int window)
    : count_(frames), span_(std::clamp<std::size_t>(window, 1, std::max<std::size_t>(frames, 1))) {
  lights_.reserve(count_);
  sums_.reserve(count_ + 1);
  gains_.reserve(count_);
}

Deflicker::Deflicker(const std::vector<FrameLight>& frames, int window)
    : Deflicker(frames.size(), window) {
  for (const FrameLight& light : frames) add(light);
}

std::size_t Deflicker::windowStart(std::size_t index) const {
  return std::min(index - std::min(index, span_ / 2), count_ - span_);
}

std::size_t Deflicker::windowEnd(std::size_t index) const {
  return windowStart(index) + span_;
}

void Deflicker::add(const FrameLight& light) {
  lights_.push_back(light);
  sums_.push_back(sums_.back() + light.meanLuminance);
  while (gains_.size() < count_ && windowEnd(gains_.size()) <= lights_.size()) {
    const std::size_t k = gains_.size();
    const std::size_t first = windowStart(k);
    const double target = (sums_[first + span_] - sums_[first]) / static_cast<double>(span_);
    const FrameLight& own = lights_[k];
    double gain = own.meanLuminance > 0 ? target / own.meanLuminance : 1;
    if (own.brightestUnclipped > 0) {
      // The brightest pixel below the top may rise to the last level that still rounds below it.
      const double ceiling = toLinear((kTop - 0.5) / kTop);
      gain = std::min(gain, std::max(1.0, ceiling / linearLevels()[own.brightestUnclipped]));
    }
    gains_.push_back(gain);
  }
}

void Deflicker::apply(double gain, Bitmap& frame) {
  const auto& linear = linearLevels();
  std::array<std::uint8_t, kLevels> mapped{};
  for (int level = 0; level < kLevels; ++level) {
    const double encoded = toEncoded(std::min(1.0, linear[level] * gain));
    mapped[level] = static_cast<std::uint8_t>(std::lround(encoded * kTop));
  }
  // Byte by byte, which is quicker than taking each pixel apart; alpha stays as it is.
  constexpr std::size_t kFirstColour = std::endian::native == std::endian::little ? 0 : 1;
  auto* bytes = reinterpret_cast<std::uint8_t*>(frame.pixels().data());
  const std::size_t size = frame.pixels().size() * sizeof(std::uint32_t);
  for (std::size_t i = kFirstColour; i < size; i += sizeof(std::uint32_t)) {
    const std::uint8_t first = bytes[i];
    const std::uint8_t second = bytes[i + 1];
    const std::uint8_t third = bytes[i + 2];
    bytes[i] = mapped[first];
    bytes[i + 1] = mapped[second];
    bytes[i + 2] = mapped[third];
  }
}

}  // namespace kadrel

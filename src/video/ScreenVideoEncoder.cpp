#include "video/ScreenVideoEncoder.h"

#include <algorithm>

#include "video/FlvFormat.h"

namespace kadrel {

namespace {

constexpr std::size_t maxBlockBytes = flv::blockWidth * flv::blockHeight * 3;
// A block whose pixels repeat their left neighbour less than once in this many is coded
// without the match search.
constexpr int grainRepeatShare = 32;

// The 4-bit block size field holds size / 16 - 1.
constexpr int blockSizeCode(int blockSize) {
  return blockSize / 16 - 1;
}

void putSizePair(std::string& out, int blockSize, int imageSize) {
  out.push_back(static_cast<char>(blockSizeCode(blockSize) << 4 | (imageSize >> 8 & 0x0F)));
  out.push_back(static_cast<char>(imageSize & 0xFF));
}

// Grain: hardly any pixel repeats its left neighbour, so deflate would find no matches.
bool looksLikeGrain(const unsigned char* bgr, int width, int height) {
  const int enough = width * height / grainRepeatShare + 1;
  int repeats = 0;
  for (int j = 0; j < height; ++j) {
    const unsigned char* row = bgr + static_cast<std::size_t>(j) * width * 3;
    for (int i = 3; i < width * 3; i += 3) {
      repeats += row[i] == row[i - 3] && row[i + 1] == row[i - 2] && row[i + 2] == row[i - 1];
    }
    if (repeats >= enough) return false;
  }
  return true;
}

}  // namespace

ScreenVideoEncoder::ScreenVideoEncoder(int width, int height, int level, WorkerPool& pool)
    : width_(width),
      height_(height),
      columns_((width + flv::blockWidth - 1) / flv::blockWidth),
      rows_((height + flv::blockHeight - 1) / flv::blockHeight),
      pool_(pool),
      slots_(pool.size()),
      blocks_(static_cast<std::size_t>(columns_) * rows_) {
  for (auto& slot : slots_) {
    slot.compressor = std::make_unique<BlockCompressor>(level, maxBlockBytes);
    slot.pixels.resize(maxBlockBytes);
  }
}

void ScreenVideoEncoder::encode(const Bitmap& frame, std::string& out) {
  pool_.forEach(static_cast<int>(blocks_.size()),
                [&](int index, int slot) { encodeBlock(frame, index, slots_[slot]); });
  std::size_t total = flv::videoHeaderSize;
  for (const auto& block : blocks_) total += 2 + block.size();
  out.reserve(out.size() + total);
  appendHeader(out);
  for (const auto& block : blocks_) {
    out.push_back(static_cast<char>(block.size() >> 8));
    out.push_back(static_cast<char>(block.size() & 0xFF));
    out.append(reinterpret_cast<const char*>(block.data()), block.size());
  }
}

void ScreenVideoEncoder::appendHeader(std::string& out) const {
  out.push_back(static_cast<char>(flv::keyFrame << 4 | flv::screenVideoCodec));
  putSizePair(out, flv::blockWidth, width_);
  putSizePair(out, flv::blockHeight, height_);
}

void ScreenVideoEncoder::encodeBlock(const Bitmap& frame, int index, Slot& slot) {
  const int column = index % columns_;
  const int row = index / columns_;
  const int left = column * flv::blockWidth;
  const int blockWidth = std::min(flv::blockWidth, width_ - left);
  const int blockHeight = std::min(flv::blockHeight, height_ - row * flv::blockHeight);
  // Pixels of the raster inside this block's columns; the rest is black.
  const int inside = std::clamp(frame.width() - left, 0, blockWidth);
  unsigned char* dst = slot.pixels.data();
  for (int j = 0; j < blockHeight; ++j) {
    const int y = height_ - 1 - (row * flv::blockHeight + j);
    const int covered = y < frame.height() ? inside : 0;
    if (covered > 0) {
      const std::uint32_t* src = frame.row(y) + left;
      for (int i = 0; i < covered; ++i) {
        const std::uint32_t pixel = src[i];
        dst[0] = static_cast<unsigned char>(pixel);
        dst[1] = static_cast<unsigned char>(pixel >> 8);
        dst[2] = static_cast<unsigned char>(pixel >> 16);
        dst += 3;
      }
    }
    const std::size_t blank = static_cast<std::size_t>(blockWidth - covered) * 3;
    std::fill_n(dst, blank, 0);
    dst += blank;
  }
  slot.compressor->compress(slot.pixels.data(), dst - slot.pixels.data(), blocks_[index],
                            looksLikeGrain(slot.pixels.data(), blockWidth, blockHeight));
}

}  // namespace kadrel

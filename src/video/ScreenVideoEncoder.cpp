/*
 * Turns one bitmap into the video tag data of a key frame in two phases. First encode spreads the
 * blocks over the pool: each task gathers its block's pixels in the scratch buffer of its slot and
 * compresses them into its own entry of blocks_. Then the calling thread alone appends the header
 * and the entries in index order. Slots and entries are reused from frame to frame, so two encode
 * calls must not overlap.
 */
#include "video/ScreenVideoEncoder.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "format/ByteShuffle.h"

#include "video/FlvFormat.h"

namespace kadrel {

namespace {

constexpr std::size_t maxBlockBytes = flv::blockWidth * flv::blockHeight * 3;
// The 4-bit block size field holds size / 16 - 1.
constexpr int blockSizeCode(int blockSize) {
  return blockSize / 16 - 1;
}

void putSizePair(std::string& out, int blockSize, int imageSize) {
  // Code in the high 4 bits, image size in the low 12: blocks of 32 and a width of 640 (0x280)
  // give 0x12 0x80. A size above 4095 would lose its top bits.
  out.push_back(static_cast<char>(blockSizeCode(blockSize) << 4 | (imageSize >> 8 & 0x0F)));
  out.push_back(static_cast<char>(imageSize & 0xFF));
}

#ifdef KADREL_BYTE_SHUFFLE
// Sixteen pixels at a time: a byte shuffle drops each alpha byte, then the four 12-byte pieces
// are joined into three full stores. Three times quicker than the word loop on a block row.
KADREL_BYTE_SHUFFLE_TARGET int putBgrWide(const std::uint32_t* src, int count, unsigned char* dst) {
  // An index of -1 writes a zero byte, so the last 4 bytes of each piece are clear and the pieces
  // can be joined by OR without a mask.
  const __m128i dropAlpha = _mm_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
  int i = 0;
  for (; i + 16 <= count; i += 16, dst += 48) {
    const auto* in = reinterpret_cast<const __m128i*>(src + i);
    const __m128i a = _mm_shuffle_epi8(_mm_loadu_si128(in), dropAlpha);
    const __m128i b = _mm_shuffle_epi8(_mm_loadu_si128(in + 1), dropAlpha);
    const __m128i c = _mm_shuffle_epi8(_mm_loadu_si128(in + 2), dropAlpha);
    const __m128i d = _mm_shuffle_epi8(_mm_loadu_si128(in + 3), dropAlpha);
    auto* out = reinterpret_cast<__m128i*>(dst);
    // The stores hold a and 4 bytes of b, then 8 of b and 8 of c, then 4 of c and all of d.
    _mm_storeu_si128(out, _mm_or_si128(a, _mm_slli_si128(b, 12)));
    _mm_storeu_si128(out + 1, _mm_or_si128(_mm_srli_si128(b, 4), _mm_slli_si128(c, 8)));
    _mm_storeu_si128(out + 2, _mm_or_si128(_mm_srli_si128(c, 8), _mm_slli_si128(d, 4)));
  }
  return i;
}
#endif

// The blue, green and red bytes of count 0xAARRGGBB pixels; returns the end of what it wrote.
unsigned char* putBgr(const std::uint32_t* src, int count, unsigned char* dst) {
  // The stages share i, each taking up where the last stopped: with the shuffle, 29 pixels go as
  // 16 wide, 12 in words and 1 by bytes.
  int i = 0;
#ifdef KADREL_BYTE_SHUFFLE
  if (cpuHasByteShuffle()) {
    i = putBgrWide(src, count, dst);
    dst += static_cast<std::ptrdiff_t>(i) * 3;
  }
#endif
  if constexpr (std::endian::native == std::endian::little) {
    // Four pixels as three words: no byte-by-byte stores for the bulk of a row.
    for (; i + 4 <= count; i += 4, dst += 12) {
      const std::uint32_t a = src[i], b = src[i + 1], c = src[i + 2], d = src[i + 3];
      // Lowest byte is first in memory here, so b << 24 keeps just b's blue, and d << 8 pushes d's
      // alpha out.
      const std::uint32_t words[3] = {(a & 0xFFFFFF) | b << 24, (b >> 8 & 0xFFFF) | c << 16,
                                      (c >> 16 & 0xFF) | d << 8};
      std::memcpy(dst, words, sizeof words);
    }
  }
  for (; i < count; ++i, dst += 3) {
    const std::uint32_t pixel = src[i];
    dst[0] = static_cast<unsigned char>(pixel);
    dst[1] = static_cast<unsigned char>(pixel >> 8);
    dst[2] = static_cast<unsigned char>(pixel >> 16);
  }
  return dst;
}

}  // namespace

ScreenVideoEncoder::ScreenVideoEncoder(int width, int height, int level, WorkerPool& pool)
    : width_(width),
      height_(height),
      columns_((width + flv::blockWidth - 1) / flv::blockWidth),
      rows_((height + flv::blockHeight - 1) / flv::blockHeight),
      pool_(pool),
      slots_(pool.slotCount()),
      blocks_(static_cast<std::size_t>(columns_) * rows_) {
  for (auto& slot : slots_) {
    slot.compressor = std::make_unique<BlockCompressor>(level, maxBlockBytes);
    slot.pixels.resize(maxBlockBytes);
  }
}

void ScreenVideoEncoder::encode(const Bitmap& frame, std::string& out) {
  // Tasks take no lock, as each writes a different entry; the join below needs them all finished.
  pool_.forEach(static_cast<int>(blocks_.size()),
                [&](int index, int slot) { encodeBlock(frame, index, slots_[slot]); });
  std::size_t total = flv::videoHeaderSize;
  for (const auto& block : blocks_) total += 2 + block.size();
  out.reserve(out.size() + total);
  appendHeader(out);
  for (const auto& block : blocks_) {
    // High byte first, in 16 bits: a compressed block may have at most 65535 bytes.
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

// The right-most column is narrower when the width is no multiple of the block width.
int ScreenVideoEncoder::blockWidthAt(int column) const {
  return std::min(flv::blockWidth, width_ - column * flv::blockWidth);
}

void ScreenVideoEncoder::encodeBlock(const Bitmap& frame, int index, Slot& slot) {
  const std::size_t size = blockPixels(frame, index, slot.pixels.data());
  const std::size_t rowBytes = static_cast<std::size_t>(blockWidthAt(index % columns_)) * 3;
  slot.compressor->compress(slot.pixels.data(), size, rowBytes, blocks_[index]);
}

std::size_t ScreenVideoEncoder::blockPixels(const Bitmap& frame, int index,
                                            unsigned char* out) const {
  const int column = index % columns_;
  const int row = index / columns_;
  const int left = column * flv::blockWidth;
  const int blockWidth = blockWidthAt(column);
  const int blockHeight = std::min(flv::blockHeight, height_ - row * flv::blockHeight);
  // Pixels of the raster inside this block's columns; the rest is black.
  const int inside = std::clamp(frame.width() - left, 0, blockWidth);
  unsigned char* dst = out;
  for (int j = 0; j < blockHeight; ++j) {
    // Bitmap rows count from the top, blocks from the bottom: at height 100, block row 0 starts at
    // y = 99.
    const int y = height_ - 1 - (row * flv::blockHeight + j);
    const int covered = y < frame.height() ? inside : 0;
    // Skipped when nothing is covered, since y or left may then lie outside the frame.
    if (covered > 0) dst = putBgr(frame.row(y) + left, covered, dst);
    // With a frame 40 wide, a full block in column 1 gets 8 pixels and 24 black ones per row.
    const std::size_t blank = static_cast<std::size_t>(blockWidth - covered) * 3;
    std::fill_n(dst, blank, 0);
    dst += blank;
  }
  return static_cast<std::size_t>(dst - out);
}

}  // namespace kadrel
